// Turtle strings: a pen that moves from the graphics cursor and draws a line for every move.
#include <cctype>
#include <optional>
#include <string_view>

#include "machine/display.h"
#include "machine/failure.h"
#include "machine/private/display_state.h"

namespace platform {

namespace {

// Five digits keep the value at 99999 or less, well within int. A sixth digit stays unread, so in
// "U123456" the 6 is taken as a command and rejected.
constexpr int kMaxDigits = 5;

// A forward-only cursor over the command text, which it views without owning. Take and Number skip
// blanks first, so blanks may stand between the parts of a command.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  // There is no bounds check: call it only after AtEnd has returned false, which also leaves the
  // position on a non-blank.
  char Next() { return text_[pos_++]; }
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Up to five decimal digits (blanks between them are ignored); nullopt when there are none.
  std::optional<int> Number() {
    int value = 0, digits = 0;
    while (digits < kMaxDigits) {
      SkipBlanks();
      if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) break;
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }
  // An optional sign: +1 or -1, 0 when there is none.
  int Sign() {
    if (Take('+')) return 1;
    if (Take('-')) return -1;
    return 0;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool Fail(std::string_view reason) {
  ReportFailure("DrawTurtle", reason);
  return false;
}

}  // namespace

bool DrawTurtle(std::string_view commands) {
  if (!RequireGraphics("DrawTurtle")) return false;
  DisplayState& st = DisplayStateRef();
  Reader in(commands);
  bool pen_up = false;
  while (!in.AtEnd()) {
    // The cast to unsigned char is required, since toupper is undefined for negative char values.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(in.Next())));
    int dx = 0, dy = 0;
    bool absolute = false;
    Pt target{};
    switch (letter) {
      case 'C':
        // The colour is stored in the display state and outlasts this call. It takes effect at
        // once, so a later error in the string does not undo it or any line already drawn.
        st.drawingColour = ResolveDrawColour(in.Number().value_or(1));
        continue;
      case 'B':
        // The pen stays up through any C commands until the next move, which lowers it again.
        pen_up = true;
        continue;
      case 'M': {
        const int sx = in.Sign();
        const auto x = in.Number();
        if (!x || !in.Take(',')) return Fail("M needs two numbers");
        const int sy = in.Sign();
        const auto y = in.Number();
        if (!y) return Fail("M needs two numbers");
        // Only a sign on x makes the move relative: "M+10,5" goes 10 right and 5 down, while
        // "M10,-5" goes to the point (10, -5).
        if (sx != 0) {
          dx = sx * *x;
          dy = (sy != 0 ? sy : 1) * *y;
        } else {
          absolute = true;
          target = Pt{*x, (sy != 0 ? sy : 1) * *y};
        }
        break;
      }
      case 'U':
      case 'D':
      case 'L':
      case 'R':
      case 'E':
      case 'F':
      case 'G':
      case 'H': {
        const int n = in.Number().value_or(1);
        // The diagonals set two of these flags and move n on both axes. As y grows downwards, E5
        // from (10, 10) ends at (15, 5).
        const bool right = letter == 'R' || letter == 'E' || letter == 'F';
        const bool left = letter == 'L' || letter == 'G' || letter == 'H';
        const bool up = letter == 'U' || letter == 'E' || letter == 'H';
        const bool down = letter == 'D' || letter == 'F' || letter == 'G';
        dx = right ? n : left ? -n : 0;
        dy = down ? n : up ? -n : 0;
        break;
      }
      default:
        return Fail("unknown command");
    }
    const Pt from = st.cursor;
    const Pt to = absolute ? target : Pt{from.x + dx, from.y + dy};
    if (!pen_up) RasterLine(from, to, static_cast<uint8_t>(st.drawingColour));
    // The cursor moves even with the pen up, so each command starts where the last one ended.
    st.cursor = to;
    pen_up = false;
  }
  return true;
}

}  // namespace platform
