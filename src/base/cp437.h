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

// What DecodeUtf8 gives for bytes that are not UTF-8.
constexpr char32_t kNotUtf8 = 0xFFFD;

// The character of the UTF-8 sequence at `pos` in `text` (pos < text.size()), advancing `pos`
// past it. Where the bytes there are not UTF-8 (a stray or missing continuation byte, a sequence
// cut short, an overlong form, a surrogate, beyond U+10FFFF) it gives kNotUtf8 and advances one
// byte. The program's one UTF-8 decoder.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Decodes UTF-8 text into code page 437 codes; nullopt when it is not valid UTF-8 or holds a
// character without a code.
std::optional<std::string> Utf8ToCp437(std::string_view text);

}  // namespace platform
