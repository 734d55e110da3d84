// The setup screen: switches MUSIC, BOMBS, ARMY and ACIDRAIN below the menu's banner.
#include "screens/setup_screen.h"

#include <array>
#include <cstdint>
#include <string>

#include "board/settings.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "screens/main_menu.h"

namespace screens {

namespace {

using platform::PrintEnd;

constexpr int kOptionRows = 4;
constexpr int16_t kBack = 5;
constexpr int kNameColumn = 29;
constexpr int kValueEndColumn = 51;  // every value text ends here
constexpr int kBackRow = 21;
constexpr int kBackColumn = 37;

// Row name, text for value 1, text for value 2. The two value texts of a row have equal
// length, so one overwrites the other completely.
constexpr std::array<std::array<std::string_view, 3>, kOptionRows> kTexts = {{
    {" MUSIC    ", "YES", " NO"},
    {" BOMBS    ", " OF COURSE", "BETTER NOT"},
    {" ARMY     ", " WAY COOL", "NO CHANCE"},
    {" ACIDRAIN ", " YEP", "NOPE"},
}};

std::string_view ValueText(int row) {
  return SetupText(row, board::option[row] == board::kOn ? 1 : 2);
}

void PrintAt(int row, int column, std::string_view text) {
  platform::SetTextCursor(row, column);
  platform::Print(text, PrintEnd::Stay);
}

void PrintName(int row) {
  PrintAt(16 + row, kNameColumn, " " + std::string(SetupText(row, 0)) + " ");
}

void PrintValue(int row) {
  const std::string_view value = ValueText(row);
  PrintAt(16 + row, kValueEndColumn - static_cast<int>(value.size()),
          " " + std::string(value) + " ");
}

void DrawRows() {
  for (int row = 1; row <= kOptionRows; ++row) {
    platform::SetTextColours(5, 0);
    PrintName(row);
    platform::SetTextColours(board::option[row] == board::kOn ? 2 : 4, 0);
    PrintValue(row);
  }
  platform::SetTextColours(5, 0);
  PrintAt(kBackRow, kBackColumn, "  BACK  ");
}

void DrawHighlight(int16_t selection) {
  platform::SetTextColours(11, 9);
  if (selection == kBack) {
    PrintAt(kBackRow, kBackColumn, "[ BACK ]");
  } else {
    PrintAt(16 + selection, kNameColumn, "[" + std::string(SetupText(selection, 0)) + "]");
  }
}

// Writes everything once more in black on black, so the menu finds the area empty.
void EraseSetup() {
  platform::SetTextColours(0, 0);
  for (int row = 1; row <= kOptionRows; ++row) {
    PrintName(row);
    PrintValue(row);
  }
  PrintAt(kBackRow, kBackColumn, "  BACK  ");
}

}  // namespace

std::string_view SetupText(int row, int column) {
  return kTexts[static_cast<size_t>(row - 1)][static_cast<size_t>(column)];
}

void ToggleOption(int row) {
  int16_t& value = board::option[row];
  value = static_cast<int16_t>(value + 1);
  if (value == 3) value = board::kOn;
}

void SetupScreen() {
  platform::SetScreenName("setup");
  platform::SetTextColours(5, 0);
  for (int i = 1; i <= 5; ++i) PrintAt(16 + i, 33, std::string(13, ' '));  // the menu items
  int16_t selection = 1;
  for (;;) {
    DrawRows();
    DrawHighlight(selection);
    const std::string key = MenuCursor(selection, 5);
    if (IsPickKey(key)) {
      if (selection == kBack) break;
      ToggleOption(selection);
    } else if (key == "\x1b") {
      break;
    }
  }
  EraseSetup();
}

}  // namespace screens
