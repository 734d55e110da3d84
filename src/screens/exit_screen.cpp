// The way out: the credits, then the farewell text screen, then the end of the program.
#include "screens/exit_screen.h"

#include <string>

#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/system.h"
#include "screens/credits.h"

namespace screens {

namespace {

using platform::PrintEnd;

// Written as byte values, so they do not depend on the encoding of the source file.
constexpr char kShade = '\xB1';     // code page 437 medium shade
constexpr char kVertical = '\xB3';  // code page 437 light vertical line

constexpr int kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kDarkGrey = 8, kWhite = 15;

constexpr std::string_view kFreewareNotice = "VORKAT is FREEWARE - copy it, share it, enjoy it!";
constexpr std::string_view kAuthorCredit = "(c) 1998 by The VORKAT team";
constexpr int kNoticeLength = 79;
// The texts take 49 and 27 characters, 76 in all, which leaves a gap of 3. A longer text must fail
// here, because the unsigned subtraction for the gap would wrap to a huge number.
static_assert(kFreewareNotice.size() + kAuthorCredit.size() < kNoticeLength);

// Each mark is replaced by exactly one character, so the columns of the banner stay aligned.
std::string BannerLine(std::string_view line) {
  std::string cells(line);
  for (char& c : cells) {
    if (c == '#') c = kShade;
    if (c == '|') c = kVertical;
  }
  return cells;
}

bool IsOutlineStroke(int c) {
  // Where char is signed, kVertical is -77; the cast makes it 179, to match a character code given
  // as a positive int. The shade block is left out on purpose, which keeps the letters' faces
  // white.
  return c == static_cast<unsigned char>(kVertical) || c == '/' || c == '_';
}

}  // namespace

const std::array<std::string_view, 7> kFarewellBanner = {
    "         __    __    _____    ______    __   __     ___     _______",
    "        ##|   ##/   #####|_  ######|_  ##|  ##/    ###|_   #######/",
    "        ##|  ##/   ##|  ##|  ##|__##/  ##|_##/    ##/##|_    ##| ",
    "        ##| ##/    ##|  ##|  ######|   #####|_   ##|__##|    ##| ",
    "        ##|##/     ##|  ##|  ##| ##|_  ##| ##|_  #######|    ##| ",
    "        ####/      ##|__##/  ##|  ##|  ##|  ##|  ##|  ##|    ##| ",
    "        ###|        #####|   ##|  ##|  ##|  ##|  ##|  ##|    ##|    ",
};

void DrawFarewellScreen() {
  platform::SetScreenName("exit");
  platform::SetMode(platform::Mode::ModeText80x25);

  platform::SetTextColours(kBlue, kRed);
  const size_t gap = kNoticeLength - kFreewareNotice.size() - kAuthorCredit.size();
  platform::Print(std::string(kFreewareNotice) + std::string(gap, ' ') + std::string(kAuthorCredit),
                  PrintEnd::NewLine);
  platform::Print("", PrintEnd::NewLine);

  platform::SetTextColours(kGreen, 0);
  platform::Print("Thanks for playing", PrintEnd::NewLine);

  platform::SetTextColours(kWhite, 0);
  platform::Print("", PrintEnd::NewLine);
  for (size_t i = 0; i < kFarewellBanner.size(); ++i) {
    const bool last = i + 1 == kFarewellBanner.size();
    // The last banner line keeps the cursor at its end, so the version printed next continues that
    // line.
    platform::Print(BannerLine(kFarewellBanner[i]), last ? PrintEnd::Stay : PrintEnd::NewLine);
  }
  platform::SetTextColours(kCyan, 0);
  platform::Print(" v2.2", PrintEnd::NewLine);
  // 67 spaces and the 10 characters of the date make a line of 77.
  platform::Print(std::string(67, ' ') + "(22.11.98)", PrintEnd::NewLine);

  // The outline and shadow strokes turn dark grey; the shade blocks stay white.
  platform::SetTextColours(kDarkGrey, 0);
  // Starting at row 2 leaves the notice line out of the recolouring.
  for (int row = 2; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Reads the character back from the screen and prints it again in its own cell, so only its
      // colour changes. The cursor has to be set each time, since printing moves it.
      const int c = platform::CharAt(row, col);
      if (!IsOutlineStroke(c)) continue;
      platform::SetTextCursor(row, col);
      platform::Print(std::string(1, static_cast<char>(c)), PrintEnd::NewLine);
    }
  }
}

// ShowCredits returns in a graphics mode, and DrawFarewellScreen then switches to text itself.
// EndProgram has to come last and must not return, as this function is declared noreturn.
void ExitScreen() {
  ShowCredits();
  DrawFarewellScreen();
  platform::EndProgram(0);
}

}  // namespace screens
