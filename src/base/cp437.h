// Code page 437 <-> Unicode: the bench reads the text screen back, the desktop prints it at exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character a code page 437 glyph shows (0 shows as a space, 1..31 and 127 as their
// symbols).
char32_t Cp437ToUnicode(uint8_t code);

// The code page 437 code of a Unicode character; nullopt when it has none. Characters below 128
// map to themselves.
std::optional<uint8_t> UnicodeToCp437(char32_t c);

// Appends `c` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// Decodes UTF-8 text into code page 437 codes; nullopt when it is not valid UTF-8 or holds a
// character without a code.
std::optional<std::string> Utf8ToCp437(std::string_view text);

}  // namespace platform
