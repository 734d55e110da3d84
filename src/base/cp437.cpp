// The code page 437 table, as the VGA text screen shows its 256 glyphs.
#include "base/cp437.h"

#include <array>

namespace platform {

namespace {

// Codes 0..31 (0 is blank), then 127..255; 32..126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

// The index is the code minus 127, so the order of the entries is the mapping itself: 'Ç' at index
// 1 is code 128. The last entry, code 255, is a no-break space, written as an escape because it
// would look like a plain space.
constexpr std::array<char32_t, 129> kHigh = {
    U'⌂', U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',     U'ê', U'ë', U'è', U'ï', U'î', U'ì',
    U'Ä', U'Å', U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û',     U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£',
    U'¥', U'₧', U'ƒ', U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ',     U'ª', U'º', U'¿', U'⌐', U'¬', U'½',
    U'¼', U'¡', U'«', U'»', U'░', U'▒', U'▓', U'│', U'┤',     U'╡', U'╢', U'╖', U'╕', U'╣', U'║',
    U'╗', U'╝', U'╜', U'╛', U'┐', U'└', U'┴', U'┬', U'├',     U'─', U'┼', U'╞', U'╟', U'╚', U'╔',
    U'╩', U'╦', U'╠', U'═', U'╬', U'╧', U'╨', U'╤', U'╥',     U'╙', U'╘', U'╒', U'╓', U'╫', U'╪',
    U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀', U'α', U'ß',     U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',
    U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩', U'≡',     U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷',
    U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00a0'};

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return code;
  // The largest code, 255, gives index 128, the last of the 129 entries, so no range check is
  // needed.
  return kHigh[static_cast<size_t>(code - 127)];
}

std::optional<uint8_t> UnicodeToCp437(char32_t c) {
  // Control characters return here as their own codes, so a newline gives 10 and not the glyph
  // '◙'. A space returns here too, which is why the search below can skip the blank at kLow[0].
  if (c < 128) return static_cast<uint8_t>(c);
  // Glyph symbols of the control range, then the upper half; a linear search is plenty for
  // the few characters a script types.
  for (size_t i = 1; i < kLow.size(); ++i)
    if (kLow[i] == c) return static_cast<uint8_t>(i);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<uint8_t>(127 + i);
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For example U+00E9 gives 0xc3 0xa9: the top bits 3 go into the lead byte, the low six bits
    // 0x29 into the continuation byte.
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Each call advances `pos` by at least one byte, so a loop over a text ends. After a bad sequence
// only its lead is skipped: the bytes e2 41 give kNotUtf8, then 'A'.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t c = 0;
  char32_t least = 0;  // the smallest character of that length: anything below is overlong
  if ((lead & 0xe0) == 0xc0) {
    extra = 1;
    c = lead & 0x1fu;
    least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    extra = 2;
    c = lead & 0x0fu;
    least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    extra = 3;
    c = lead & 0x07u;
    least = 0x10000;
  } else {
    // A continuation byte (0x80..0xbf) or 0xf8..0xff cannot start a sequence.
    ++pos;
    return kNotUtf8;
  }
  // The bytes left include the lead, so there must be more than `extra` of them; this keeps the
  // reads in the loop below inside `text`.
  if (text.size() - pos <= static_cast<size_t>(extra)) {
    ++pos;
    return kNotUtf8;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto cont = static_cast<uint8_t>(text[pos + static_cast<size_t>(k)]);
    if ((cont & 0xc0) != 0x80) {
      ++pos;
      return kNotUtf8;
    }
    c = (c << 6) | (cont & 0x3fu);
  }
  // These checks need the whole value: c0 af has a valid shape but decodes to 0x2f, below the
  // least 0x80 for two bytes.
  if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
    ++pos;
    return kNotUtf8;
  }
  pos += static_cast<size_t>(extra) + 1;
  return c;
}

// One character without a code discards the whole result; an empty text gives an empty string, not
// nullopt.
std::optional<std::string> Utf8ToCp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto code = UnicodeToCp437(DecodeUtf8(text, i));  // kNotUtf8 has no code either
    if (!code) return std::nullopt;
    out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace platform
