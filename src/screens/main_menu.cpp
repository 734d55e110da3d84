// The main menu on the text screen: the framed banner, the five items and the key cursor.
#include "screens/main_menu.h"

#include <array>
#include <string>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/gamepad.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "pages/highscores.h"
#include "pages/read_me.h"
#include "screens/exit_screen.h"
#include "screens/setup_screen.h"

namespace screens {

namespace {

using platform::PrintEnd;

// Code page 437 characters of the frame and the banner.
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr char kFullBlock = '\xDB';

constexpr const char* kFrameTop =
    "\xDA\xC4         t h e     u n b e l i e v a b l e         \xC4\xBF";
constexpr const char* kFrameBottomLeft = "\xC0\xC4";
constexpr const char* kFrameBottomRight = "\xC4\xD9";

// The banner as a picture of 51 x 16 square dots ('#' set); each text row shows two dot rows
// with the half and full blocks.
constexpr int kBannerWidth = 51;
constexpr std::array<const char*, 16> kBannerDots = {
    "##...##...#####...######...##...##....###....######",
    "##...##..#######..#######..##...##...#####...######",
    "##...##..##...##..##...##..##..##...##...##....##..",
    "##...##..##...##..##...##..##..##...##...##....##..",
    "##...##..##...##..##...##..##.##....##...##....##..",
    "##...##..##...##..##...##..##.##....##...##....##..",
    "##...##..##...##..#######..####.....##...##....##..",
    ".##.##...##...##..######...###......#######....##..",
    ".##.##...##...##..##.##....###......#######....##..",
    ".##.##...##...##..##.##....####.....##...##....##..",
    ".##.##...##...##..##..##...##.##....##...##....##..",
    ".##.##...##...##..##..##...##.##....##...##....##..",
    "..###....##...##..##...##..##..##...##...##....##..",
    "..###....##...##..##...##..##..##...##...##....##..",
    "..###....#######..##...##..##...##..##...##....##..",
    "...#......#####...##...##..##...##..##...##....##..",
};

constexpr std::array<const char*, 5> kItems = {"   START   ", "   SETUP   ", "  READ ME  ",
                                               " HIGHSCORE ", "    END    "};
enum Item : int16_t { kStart = 1, kSetup, kReadMe, kHighscore, kEnd };

constexpr int kItemColumn = 33;

void DrawItems(int16_t selection) {
  platform::SetTextColours(5, 0);
  for (int i = 1; i <= 5; ++i) {
    platform::SetTextCursor(16 + i, kItemColumn);
    platform::Print(std::string(" ") + kItems[static_cast<size_t>(i - 1)] + " ", PrintEnd::Stay);
  }
  platform::SetTextColours(11, 9);
  platform::SetTextCursor(16 + selection, kItemColumn);
  platform::Print(std::string("[") + kItems[static_cast<size_t>(selection - 1)] + "]",
                  PrintEnd::Stay);
}

// Sleeps until a key is queued and takes it whole (an extended key keeps its scan code).
std::string AwaitKey() {
  for (;;) {
    std::string key = platform::KeyPoll();
    if (!key.empty()) return key;
    platform::SleepOrKey(3600);
    // SleepOrKey also returns when the music asks for notes; deliver that and sleep on.
    if (platform::QueuedKeys() == 0) platform::WaitTick();
  }
}

}  // namespace

std::string BannerRow(int row) {
  std::string cells;
  const char* top = kBannerDots[static_cast<size_t>(2 * row)];
  const char* bottom = kBannerDots[static_cast<size_t>(2 * row + 1)];
  for (int x = 0; x < kBannerWidth; ++x) {
    const bool upper = top[x] == '#', lower = bottom[x] == '#';
    cells.push_back(upper && lower ? kFullBlock : upper ? kUpperHalf : lower ? kLowerHalf : ' ');
  }
  return cells;
}

void MenuBackground() {
  platform::SetMode(platform::Mode::ModeText80x25);
  platform::SetTextColours(7, 0);  // clear to black even when the text screen was already on
  platform::ClearScreen();
  platform::SetTextColours(1, 0);
  platform::SetTextCursor(3, 13);
  platform::Print(kFrameTop, PrintEnd::Stay);
  platform::SetTextColours(2, 0);
  for (int row = 0; row < 8; ++row) {
    platform::SetTextCursor(5 + row, 15);
    platform::Print(BannerRow(row), PrintEnd::Stay);
  }
  platform::SetTextColours(1, 0);
  platform::SetTextCursor(14, 13);
  platform::Print(std::string(kFrameBottomLeft) + std::string(51, ' ') + kFrameBottomRight,
                  PrintEnd::Stay);
}

void MoveSelection(std::string_view key, int16_t& selection, int maximum) {
  if (key.empty()) return;
  const char last = key.back();
  if ((last == '8' || last == 'H') && selection > 1) --selection;
  if ((last == '2' || last == 'P') && selection < maximum) ++selection;
}

bool IsPickKey(std::string_view key) {
  return key == "\r" || key == " " || key == "5";
}

std::string MenuCursor(int16_t& selection, int maximum) {
  std::string key = AwaitKey();
  MoveSelection(key, selection, maximum);
  return key;
}

void MainMenu() {
  platform::SetScreenName("menu");
  MenuBackground();
  int16_t selection = kStart;
  for (;;) {
    platform::SetScreenName("menu");
    DrawItems(selection);
    platform::SetButtonPlace(platform::ButtonPlace::MainMenu);
    const std::string key = MenuCursor(selection, 5);
    platform::SetButtonPlace(platform::ButtonPlace::Elsewhere);
    if (IsPickKey(key)) {
      switch (selection) {
        case kStart:
          return;
        case kSetup:
          SetupScreen();
          break;
        case kReadMe:
          pages::InfoPages();
          MenuBackground();
          break;
        case kHighscore:
          platform::SetMode(platform::Mode::Mode640x480);
          pages::ShowHighscores();  // the points are 0 between games: nothing is entered
          MenuBackground();
          break;
        case kEnd:
          ExitScreen();
      }
    } else if (key == "\x1b") {
      ExitScreen();
    }
  }
}

}  // namespace screens
