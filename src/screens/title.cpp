// The animated title screen of the first pass.
#include "screens/title.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "board/settings.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"

namespace screens {

namespace {

constexpr std::array<std::string_view, 3> kTitleLines = {"MOLO's", "VORKAT", "1 9 9 8"};

constexpr float kCentreX = 320;
constexpr float kCentreY = 240;
constexpr float kEyeDistance = 60;
constexpr float kDepth = 5;
constexpr int kMagnification = 5;  // screen pixels per glyph pixel
constexpr int kLineSpacing = 100;  // pixels from one text line to the next

constexpr float kCycleSeconds = 15;
constexpr float kDripSeconds = 20;
constexpr int kDripSquare = 40;  // a square covers 41 x 41 pixels
constexpr int kDripStoreBytes = 12004;
constexpr int kDripSquaresPerFrame =
    4;  // the drip's own pace is the machine's; this keeps it visible

// Step 2: line k of the text, printed in the top-left corner in the current foreground colour,
// becomes one streak per lit glyph pixel, from the magnified pixel away from the screen centre.
// Pixel row 0 and column 0 of the printed text are never examined.
void BuildStreaks(int k, std::string_view text) {
  platform::SetTextCursor(1, 1);
  platform::Print(std::string(text) + "  ", platform::PrintEnd::NewLine);
  const int length = static_cast<int>(text.size());
  for (int y = 1; y <= 15; ++y) {
    for (int x = 1; x <= 8 * length; ++x) {
      if (platform::GetPixel(x, y) <= 0) continue;
      const int colour = platform::Floor(static_cast<double>(platform::Random()) * 15) + 1;
      const auto px = static_cast<float>(320 - 20 * length + kMagnification * x);
      const auto py = static_cast<float>(kMagnification * y + kLineSpacing * k);
      const platform::Pt nearEnd{
          platform::RoundEven(PerspectiveProject(px, 0, kCentreX, kEyeDistance)),
          platform::RoundEven(PerspectiveProject(py, 0, kCentreY, kEyeDistance))};
      const platform::Pt farEnd{
          platform::RoundEven(PerspectiveProject(px, kDepth, kCentreX, kEyeDistance)),
          platform::RoundEven(PerspectiveProject(py, kDepth, kCentreY, kEyeDistance))};
      platform::DrawLine(nearEnd, farEnd, colour);
    }
  }
}

// |floor(t * 63)|: 0..63 for t in -1..1.
int Level(double t) {
  return std::abs(platform::Floor(t * 63));
}

// One pass of the colour cycling: colours 7..10 follow the cosines, 11..14 the sines of three
// phases a third of a turn apart.
void CycleColours(float phi) {
  constexpr double kThird = 2.0943951026666667;
  constexpr double kTwoThirds = 4.1887902053333335;
  const double p = phi;
  const int sr = Level(std::sin(p)), sg = Level(std::sin(p + kThird)),
            sb = Level(std::sin(p + kTwoThirds));
  const int cr = Level(std::cos(p)), cg = Level(std::cos(p + kThird)),
            cb = Level(std::cos(p + kTwoThirds));
  platform::SetPaletteEntry(7, cr + 256 * cg);
  platform::SetPaletteEntry(8, cr + 65536 * cb);
  platform::SetPaletteEntry(9, 256 * cg + 65536 * cb);
  platform::SetPaletteEntry(10, cr + 256 * cg + 65536 * cb);
  platform::SetPaletteEntry(11, sr + 256 * sg);
  platform::SetPaletteEntry(12, sr + 65536 * sb);
  platform::SetPaletteEntry(13, 256 * sg + 65536 * sb);
  platform::SetPaletteEntry(14, sr + 256 * sg + 65536 * sb);
}

// Step 4, one pass per displayed frame; returns the key that ended it ("" after 15 seconds).
std::string ColourCycling() {
  float phi = 0;
  const float t0 = platform::Clock();
  std::string key;
  do {
    phi += 0.01f;
    CycleColours(phi);
    platform::PaceFrame(1);
    key = platform::KeyPoll();
  } while (!(t0 + kCycleSeconds <= platform::Clock()) && key.empty());
  return key;
}

// Step 6: random 41 x 41 squares are put back two pixels lower, a few per displayed frame;
// returns the key that ended it ("" after 20 seconds). The squares always lie on the screen.
std::string Drip() {
  platform::BlockStore store(kDripStoreBytes);
  const float t0 = platform::Clock();
  std::string key;
  do {
    const int x = platform::Floor(static_cast<double>(platform::Random()) * (530 - 40)) + 100;
    const int y = platform::Floor(static_cast<double>(platform::Random()) * (370 - 40)) + 70;
    platform::SaveBlock({x, y}, {x + kDripSquare, y + kDripSquare}, store);
    platform::DrawBlock(x, y + 2, store);
    platform::PaceFrame(kDripSquaresPerFrame);
    key = platform::KeyPoll();
  } while (!(t0 + kDripSeconds <= platform::Clock()) && key.empty());
  return key;
}

// The M key, in either case, switches the music off; an extended key never counts.
void MusicKey(const std::string& key) {
  if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == 'M')
    board::option[board::kMusic] = board::kOff;
}

}  // namespace

float PerspectiveProject(float v, float z, float c, float d) {
  const double value =
      (static_cast<double>(c) * z - static_cast<double>(d) * v) / (static_cast<double>(z) - d);
  return static_cast<float>(value);
}

void TitleScreen() {
  platform::SetScreenName("title");
  platform::ResetPalette();
  for (size_t i = 0; i < kTitleLines.size(); ++i)
    BuildStreaks(static_cast<int>(i) + 1, kTitleLines[i]);
  platform::SetTextCursor(1, 1);
  platform::Print(std::string(20, ' '), platform::PrintEnd::NewLine);
  MusicKey(ColourCycling());
  MusicKey(Drip());
  platform::ResetPalette();
}

}  // namespace screens
