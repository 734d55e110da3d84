// The text screen as terminal text: UTF-8 characters with ANSI colours, for leaving it behind.
#include "present/text_dump.h"

#include "base/cp437.h"

namespace platform {

namespace {

// VGA attribute colours (blue is bit 0) to ANSI colour numbers (red is bit 0).
int AnsiColour(int vga) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[vga & 7];
}

bool BlankCell(const Screen& s, int i) {
  const uint8_t c = s.chars[static_cast<size_t>(i)];
  const int bg = (s.attrs[static_cast<size_t>(i)] >> 4) & 7;
  return (c == ' ' || c == 0 || c == 255) && bg == 0;
}

}  // namespace

std::string TextScreenForTerminal(const Screen& s) {
  if (s.mode != Mode::ModeText80x25) return {};
  int last_row = -1;
  for (int i = 0; i < Screen::kTextRows * Screen::kTextCols; ++i)
    if (!BlankCell(s, i)) last_row = i / Screen::kTextCols;
  std::string out;
  for (int row = 0; row <= last_row; ++row) {
    const int base = row * Screen::kTextCols;
    int end = Screen::kTextCols;
    while (end > 0 && BlankCell(s, base + end - 1)) --end;
    int shown = -1;
    for (int col = 0; col < end; ++col) {
      const int attr = s.attrs[static_cast<size_t>(base + col)];
      if (attr != shown) {
        const int fg = attr & 15, bg = (attr >> 4) & 7;
        out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + AnsiColour(fg)) + ";" +
               std::to_string(40 + AnsiColour(bg)) + "m";
        shown = attr;
      }
      AppendUtf8(out, Cp437ToUnicode(s.chars[static_cast<size_t>(base + col)]));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace platform
