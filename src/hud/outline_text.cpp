// The large outline letters of the READY prompt, drawn from the OutlineGlyphs table.
#include "hud/outline_text.h"

#include "data/images.h"
#include "machine/display.h"
#include "machine/numbers.h"

namespace hud {

// Plots each letter's set pixels one at a time, so whatever lies behind shows through the gaps.
void DrawOutlineText(std::string_view text, double colour, double x, double y) {
  const int c = platform::RoundEven(colour);
  for (size_t i = 0; i < text.size(); ++i) {
    // 'A' (65) becomes 1 and 'Z' (90) becomes 26. Lower case is not folded: 'a' gives 33 and is
    // skipped.
    const int g = static_cast<unsigned char>(text[i]) - 64;
    if (g < 1 || g > 26) continue;
    const double left = x + kOutlineGlyphPitch * static_cast<double>(i);
    for (int gy = 1; gy <= data::kOutlineGlyphSize; ++gy) {
      for (int gx = 1; gx <= data::kOutlineGlyphSize; ++gx) {
        if (data::OutlineGlyphs(g, gx, gy)) {
          platform::SetPixel(platform::RoundEven(left + gx), platform::RoundEven(y + gy), c);
        }
      }
    }
  }
}

}  // namespace hud
