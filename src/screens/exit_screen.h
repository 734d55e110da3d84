// The way out: the credits, then the farewell text screen, then the end of the program.
#pragma once

#include <array>
#include <string_view>

namespace screens {

// The seven lines of the farewell banner: '#' stands for the shade block of the letters' faces,
// '|' for the vertical line of their outlines; '/' and '_' stand for themselves.
extern const std::array<std::string_view, 7> kFarewellBanner;

// Shows the credits and the farewell screen and ends the program with status 0.
[[noreturn]] void ExitScreen();

// The farewell screen on the cleared 80x25 text screen: the notice line, "Thanks for playing",
// the banner with version and date, the outline strokes shaded dark grey.
void DrawFarewellScreen();

}  // namespace screens
