// Text output: the text cursor, printing with wrap, zones and scrolling, text colours, cell reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/font.h"
#include "machine/display.h"
#include "machine/failure.h"
#include "machine/private/display_state.h"

namespace platform {

namespace {

// Zones are counted from column 1, so they start at columns 1, 15, 29, 43 and so on.
constexpr int kZoneWidth = 14;

bool Fail(std::string_view op, std::string_view reason) {
  ReportFailure(op, reason);
  return false;
}

bool RequireMode(std::string_view op) {
  if (DisplayStateRef().screen.mode != Mode::None) return true;
  return Fail(op, "no screen mode set");
}

int CellHeight(Mode m) {
  return m == Mode::Mode640x480 ? 16 : 8;
}

// Collects the pixel area the text of one call changed, so it is recorded once.
struct ChangedArea {
  // The empty box is inside out, so the first Add replaces all four edges, and x1 stays at -1
  // until something has been added.
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  void Add(int ax0, int ay0, int ax1, int ay1) {
    x0 = std::min(x0, ax0);
    y0 = std::min(y0, ay0);
    x1 = std::max(x1, ax1);
    y1 = std::max(y1, ay1);
  }
  // Resetting after recording lets LineEnd flush in the middle of a text and FinishText flush
  // again without recording the same area twice.
  void Flush() {
    if (x1 >= 0) TouchRect(x0, y0, x1, y1);
    *this = ChangedArea{};
  }
};

// Writes one character into the cell at (row, col), opaque.
void PutCell(int row, int col, uint8_t ch, ChangedArea& area) {
  DisplayState& st = DisplayStateRef();
  Screen& s = st.screen;
  if (s.mode == Mode::ModeText80x25) {
    // Rows and columns count from 1 while the arrays count from 0, so row 2, column 1 is index
    // kTextCols.
    const auto at = static_cast<size_t>((row - 1) * Screen::kTextCols + (col - 1));
    s.chars[at] = ch;
    // The colours are fixed into the cell as it is written; a later SetTextColours leaves it
    // alone. Nothing goes into the area here, because FinishText touches the whole text screen.
    s.attrs[at] = TextAttribute();
    return;
  }
  const int h = CellHeight(s.mode);
  const int x0 = 8 * (col - 1), y0 = h * (row - 1);
  const auto fg = static_cast<uint8_t>(st.foreground);
  const uint8_t* glyph = h == 16 ? kFont8x16[ch] : kFont8x8[ch];
  for (int r = 0; r < h; ++r) {
    uint8_t* p = s.pixels.data() + (y0 + r) * s.width + x0;
    const unsigned bits = glyph[r];
    // Bit 7 is the leftmost pixel. Clear bits write colour 0 rather than being skipped, which
    // wipes whatever the cell showed before.
    for (int b = 0; b < 8; ++b) p[b] = (bits & (0x80u >> b)) ? fg : 0;
  }
  area.Add(x0, y0, x0 + 7, y0 + h - 1);
}

// Moves the scrolling window (rows 1 .. last - 1) up by one text row; the last row stays.
void ScrollWindow() {
  DisplayState& st = DisplayStateRef();
  Screen& s = st.screen;
  // With 25 rows, bottom is 24: rows 2..24 move to 1..23, row 24 is blanked and row 25 is not
  // touched.
  const int bottom = TextRowsOf(s.mode) - 1;
  if (s.mode == Mode::ModeText80x25) {
    const size_t row_cells = Screen::kTextCols;
    const size_t moved = row_cells * static_cast<size_t>(bottom - 1);
    // Source and destination overlap by all but one row, so this has to be memmove, not memcpy.
    std::memmove(s.chars.data(), s.chars.data() + row_cells, moved);
    std::memmove(s.attrs.data(), s.attrs.data() + row_cells, moved);
    std::memset(s.chars.data() + moved, ' ', row_cells);
    // The freed row takes the current text colours, unlike graphics modes, where it is cleared to
    // 0.
    std::memset(s.attrs.data() + moved, TextAttribute(), row_cells);
  } else {
    const size_t row_bytes = static_cast<size_t>(s.width * CellHeight(s.mode));
    const size_t moved = row_bytes * static_cast<size_t>(bottom - 1);
    std::memmove(s.pixels.data(), s.pixels.data() + row_bytes, moved);
    std::memset(s.pixels.data() + moved, 0, row_bytes);
  }
  TouchAll();
}

void LineEnd(ChangedArea& area) {
  DisplayState& st = DisplayStateRef();
  const int bottom = TextRowsOf(st.screen.mode) - 1;
  // The comparison also catches a cursor placed on the fixed last row: ending a line there scrolls
  // the window and puts the cursor on the row above it.
  if (st.textRow >= bottom) {
    // The collected box holds positions from before the scroll, so it is recorded before the
    // pixels move.
    area.Flush();
    ScrollWindow();
    st.textRow = bottom;
  } else {
    ++st.textRow;
  }
  st.textCol = 1;
  st.pendingWrap = false;
}

// Records a change of the text screen (text mode) or of the graphics text cells.
void FinishText(ChangedArea& area) {
  // In text mode the area is always empty and this records nothing; the touch below covers that
  // case.
  area.Flush();
  SyncTextCursor();
  if (DisplayStateRef().screen.mode == Mode::ModeText80x25) TouchAll();
}

}  // namespace

uint8_t TextAttribute() {
  const DisplayState& st = DisplayStateRef();
  // Foreground bits 0..3 go to the low nibble, the background modulo 8 to bits 4..6, and a
  // foreground of 16 or more sets bit 7. Foreground 30 on background 9 gives 16 + 14 + 128 = 158.
  return static_cast<uint8_t>((st.background % 8) * 16 + st.foreground % 16 +
                              (st.foreground >= 16 ? 128 : 0));
}

void SyncTextCursor() {
  DisplayState& st = DisplayStateRef();
  st.screen.cursorRow = st.textRow;
  st.screen.cursorCol = st.textCol;
}

bool SetTextColours(int fg, int bg) {
  DisplayState& st = DisplayStateRef();
  if (st.screen.mode != Mode::ModeText80x25)
    return Fail("SetTextColours", "only available in text mode");
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) return Fail("SetTextColours", "colour out of range");
  st.foreground = fg;
  st.background = bg;
  return true;
}

bool SetTextCursor(std::optional<int> row, std::optional<int> col, std::optional<int> visible) {
  if (!RequireMode("SetTextCursor")) return false;
  DisplayState& st = DisplayStateRef();
  const Mode m = st.screen.mode;
  // Every argument is checked before the first one is stored, so a rejected call leaves the cursor
  // as it was.
  if (row && (*row < 1 || *row > TextRowsOf(m))) return Fail("SetTextCursor", "row out of range");
  if (col && (*col < 1 || *col > TextColsOf(m)))
    return Fail("SetTextCursor", "column out of range");
  if (visible && *visible != 0 && *visible != 1)
    return Fail("SetTextCursor", "cursor visibility must be 0 or 1");
  if (row || col) {
    st.textRow = row.value_or(st.textRow);
    st.textCol = col.value_or(st.textCol);
    // An explicit move cancels the wrap owed by a full row; a call that only changes visibility
    // keeps it.
    st.pendingWrap = false;
  }
  if (visible) st.screen.cursorVisible = *visible == 1;
  SyncTextCursor();
  if (m == Mode::ModeText80x25) TouchAll();
  return true;
}

bool Print(std::string_view text, PrintEnd end) {
  if (!RequireMode("Print")) return false;
  DisplayState& st = DisplayStateRef();
  const int cols = TextColsOf(st.screen.mode);
  ChangedArea area;
  // A text that does not fit in the rest of the row starts on the next one.
  const int left = st.pendingWrap ? 0 : cols - st.textCol + 1;
  // With 80 columns and the cursor at 71, ten characters stay on the row and eleven start a new
  // one. At column 1 even an overlong text stays and is wrapped by the loop.
  if (static_cast<int>(text.size()) > left && st.textCol != 1) LineEnd(area);
  // Every code, control characters included, shows its glyph.
  for (char ch : text) {
    // The wrap waits for the next character, so filling the last column does not scroll by itself.
    // Until then textCol stays on the last column.
    if (st.pendingWrap) LineEnd(area);
    PutCell(st.textRow, st.textCol, static_cast<uint8_t>(ch), area);
    if (st.textCol == cols)
      st.pendingWrap = true;
    else
      ++st.textCol;
  }
  switch (end) {
    case PrintEnd::NewLine:
      // This also uses up a pending wrap, so a text that exactly fills the row is followed by one
      // line break, not two.
      LineEnd(area);
      break;
    case PrintEnd::Stay:
      break;
    case PrintEnd::NextZone: {
      const int col = st.pendingWrap ? cols + 1 : st.textCol;
      // Column 15 gives zone 29. The next zone is used only if all 14 of its columns fit: with 80
      // columns, column 56 moves to 57, but column 57 would need 71..84 and ends the line instead.
      const int zone = ((col - 1) / kZoneWidth + 1) * kZoneWidth + 1;
      const int remaining = cols - col + 1;
      if (remaining < zone - col + kZoneWidth) {
        LineEnd(area);
      } else {
        // Only the cursor moves; the cells passed over keep their contents.
        st.textCol = zone;
      }
      break;
    }
  }
  FinishText(area);
  return true;
}

bool PrintNumber(long n, PrintEnd end) {
  if (!RequireMode("PrintNumber")) return false;
  const bool negative = n < 0;
  // Negating as unsigned keeps the most negative long valid, where -n would overflow.
  unsigned long magnitude =
      negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  std::string digits;
  // The body runs at least once, so 0 still yields a digit.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  // A blank stands in for the plus sign and another follows the digits: 5 prints as " 5 " and -5
  // as "-5 ".
  return Print((negative ? "-" : " ") + digits + " ", end);
}

bool PrintSpaces(int n, PrintEnd end) {
  if (!RequireMode("PrintSpaces")) return false;
  // The count is taken modulo the row width: with 80 columns, 85 writes 5 blanks and 80 writes
  // none.
  const int width = TextColsOf(DisplayStateRef().screen.mode);
  // A negative count writes no blanks.
  const int count = n > 0 ? n % width : 0;
  // Print is called even for zero blanks, so that `end` still takes effect.
  return Print(std::string(static_cast<size_t>(count), ' '), end);
}

int CharAt(int row, int col) {
  const Screen& s = DisplayStateRef().screen;
  if (s.mode != Mode::ModeText80x25) {
    ReportFailure("CharAt", "only available in text mode");
    return -1;
  }
  if (row < 1 || row > Screen::kTextRows || col < 1 || col > Screen::kTextCols) {
    ReportFailure("CharAt", "cell out of range");
    return -1;
  }
  return s.chars[static_cast<size_t>((row - 1) * Screen::kTextCols + (col - 1))];
}

int TextRow() {
  return DisplayStateRef().textRow;
}

// While a wrap is pending this still reports the last column, not column 1 of the next row.
int TextColumn() {
  return DisplayStateRef().textCol;
}

}  // namespace platform
