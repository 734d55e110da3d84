// The block font texts: DrawBlockText and the body count below the well.
#include <cctype>
#include <string>

#include "board/score_board.h"
#include "data/images.h"
#include "hud/score_panel.h"
#include "machine/display.h"
#include "machine/numbers.h"

namespace hud {

namespace {

// The BlockFont code of a character: letters 1..26, digits 30..39, ":" 40, "-" 41; 0 for none.
int BlockCode(char ch) {
  // The cast matters because toupper is undefined for a negative char.
  const int upper = std::toupper(static_cast<unsigned char>(ch));
  // 'A' (65) becomes 1, while '7' (55) gives -9 here and is replaced by 37 below.
  int c = upper - 64;
  if (upper >= '1' && upper <= '9') c = 30 + (upper - '0');
  if (upper == '0') c = 30;
  if (upper == ':') c = 40;
  if (upper == '-') c = 41;
  return c >= 1 && c <= data::kBlockFontCodes ? c : 0;
}

}  // namespace

void DrawBlockText(std::string_view text, double size, double background, double foreground,
                   double x, double y) {
  const int back = platform::RoundEven(background);
  const int fore = platform::RoundEven(foreground);
  for (size_t n = 0; n < text.size(); ++n) {
    const int c = BlockCode(text[n]);
    // A character without a code, such as a space, paints nothing but keeps its place, since the
    // left edge is computed from n.
    if (c == 0) continue;
    const double left = x + static_cast<double>(n) * 6.0 * size;
    for (int j = 1; j <= data::kBlockFontSize; ++j) {
      for (int k = 1; k <= data::kBlockFontSize; ++k) {
        const double x0 = left + (k - 1) * size;
        const double y0 = y + (j - 1) * size * 3.0 / 2.0;
        // Unset dots are painted too, in the background colour, so new text covers old. At size 2
        // a dot is 2 by 3 pixels with no gap: from x = 360 it fills 360 and 361, and the next
        // starts at 362.
        platform::FillBox(platform::RoundEven(x0), platform::RoundEven(y0),
                          platform::RoundEven(x0 + size * 2.0 / 3.0),
                          platform::RoundEven(y0 + size),
                          data::BlockFont.IsSet(c, k, j) ? fore : back);
      }
    }
  }
}

void DrawBodyCount() {
  DrawBlockText(platform::NumberText(board::ScoreBoard.bodyCount), 2, 0, 2, 360, 448);
}

}  // namespace hud
