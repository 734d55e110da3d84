// The main menu on the text screen: the framed banner, the five items and the key cursor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screens {

// Runs the menu; returns when the player chose START.
void MainMenu();

// Switches to the text screen, clears it and draws the framed banner.
void MenuBackground();

// Waits for a key, moves `selection` within 1..maximum by its last character ("8"/"H" up,
// "2"/"P" down, no wrap-around) and hands the whole key back.
std::string MenuCursor(int16_t& selection, int maximum);

// The movement rule of MenuCursor without the wait.
void MoveSelection(std::string_view key, int16_t& selection, int maximum);

// One text row (0..7) of the banner: 51 code page 437 cells of half, full and no blocks.
std::string BannerRow(int row);

// True for the keys that pick the highlighted item: Enter, a blank or "5".
bool IsPickKey(std::string_view key);

}  // namespace screens
