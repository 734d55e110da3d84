// The highscore table screen: name entry, the textured panel, the file and the pulsing new entry.
#include "pages/highscores.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/cp437.h"
#include "base/json.h"
#include "board/score_board.h"
#include "hud/score_panel.h"
#include "machine/display.h"
#include "machine/error_policy.h"
#include "machine/failure.h"
#include "machine/introspection.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "machine/system.h"

namespace pages {

namespace {

using platform::PrintEnd;

constexpr int kPanelLeft = 177;
constexpr int kPanelTop = 50;
constexpr int kPanelBottom = 430;
constexpr int kTile = 80;  // the texture tile is 80 x 80 pixels
constexpr int kTileStoreBytes = 4002;
constexpr double kThirdTurn = 2.0943951026666667;
constexpr double kTwoThirdsTurn = 4.1887902053333335;

HighscoreTable g_last_table{};
int g_last_new_row = 0;
bool g_state_added = false;
std::string g_file = kHighscoreFileName;
bool g_create_folder = false;

void AddHighscoreState() {
  if (g_state_added) return;
  g_state_added = true;
  platform::AddStateProvider([](platform::JsonWriter& state) {
    state.Key("highscores");
    state.BeginArray();
    for (const HighscoreEntry& entry : g_last_table) {
      // Names are kept in code page 437, as typed and as the file holds them.
      std::string name;
      for (char c : entry.name)
        platform::AppendUtf8(name, platform::Cp437ToUnicode(static_cast<uint8_t>(c)));
      state.BeginObject();
      state.Member("name", name);
      state.Member("score", entry.score);
      state.EndObject();
    }
    state.EndArray();
  });
}

void SetColourRegister(int index, int red, int green, int blue) {
  platform::SetPaletteEntry(index, platform::MakePaletteValue(red, green, blue));
}

// The length of the top score's text decides the panel's width and the title's column.
int TopScoreLength(const HighscoreTable& table) {
  return static_cast<int>(platform::NumberText(table[0].score).size());
}

// Asks for the name of a new entry at row 10, column 30 and makes it fit the file.
std::string AskName() {
  platform::SetTextCursor(10, 30);
  std::string typed = platform::ReadLine("Name: ");
  if (typed.size() > kMaxNameLength) typed.resize(kMaxNameLength);
  // A name typed in double quotes may hold commas and quotes; they would break the line format,
  // so they are dropped, like control characters. Its blanks stay.
  std::string name = CleanName(typed);
  if (name.empty()) name = "anonymous";
  return name;
}

// Random colours 1..5, smoothed in place, tiled over the whole screen.
void DrawTexture() {
  for (int x = 0; x <= kTile + 2; ++x)
    for (int y = 0; y <= kTile + 2; ++y)
      platform::SetPixel(x, y, platform::Floor(platform::Random() * 5) + 1);
  for (int x = 0; x <= kTile; ++x) {
    for (int y = 0; y <= kTile; ++y) {
      const int sum = platform::GetPixel(x, y) + platform::GetPixel(x + 1, y) +
                      platform::GetPixel(x, y + 1) + platform::GetPixel(x - 1, y) +
                      platform::GetPixel(x, y - 1);
      platform::SetPixel(x, y, platform::RoundEven(sum / 5.0));
    }
  }
  platform::BlockStore tile(kTileStoreBytes);
  platform::SaveBlock({1, 1}, {kTile, kTile}, tile);
  // The last column and row of tiles start at x = 640 and y = 480: they do not fit, DrawBlock
  // rejects them and the error handler skips them.
  for (int x = 0; x <= 640; x += kTile)
    for (int y = 0; y <= 480; y += kTile) platform::DrawBlock(x, y, tile);
}

void DrawPanel(int right) {
  platform::FillBox(kPanelLeft, kPanelTop, right, kPanelBottom, 0);
  platform::DrawBox(kPanelLeft, kPanelTop, right, kPanelBottom, 7);
}

void SetPanelRegisters() {
  SetColourRegister(0, 20, 20, 20);
  SetColourRegister(1, 0, 0, 20);
  SetColourRegister(2, 0, 0, 31);
  SetColourRegister(3, 0, 0, 42);
  SetColourRegister(4, 0, 0, 53);
  SetColourRegister(5, 0, 0, 63);
  SetColourRegister(7, 20, 20, 20);
  SetColourRegister(8, 22, 22, 22);
  SetColourRegister(9, 18, 18, 18);
  SetColourRegister(10, 16, 16, 16);
  SetColourRegister(11, 24, 24, 24);
  SetColourRegister(12, 10, 10, 10);
  SetColourRegister(13, 5, 5, 5);
  SetColourRegister(15, 0, 0, 0);
}

// The six-pixel bevel around the panel: light top and left strips, dark bottom and right.
void DrawBevel(int right) {
  using platform::Pt;
  platform::SetForeground(7);
  platform::DrawLine(171, 44, right + 6, 44);
  platform::DrawLine(std::nullopt, Pt{right, 50});
  platform::DrawLine(171, 44, 171, 436);
  platform::DrawLine(std::nullopt, Pt{177, 430});
  platform::FloodFill(175, 50, 11, 7);
  platform::DrawLine(177, 50, 171, 44);
  platform::DrawLine(171, 436, right + 6, 436);
  platform::DrawLine(std::nullopt, Pt{right + 6, 44});
  platform::FloodFill(right + 2, 430, 12, 7);
  platform::DrawLine(right + 6, 436, right, 430, 13);
  platform::DrawBox(171, 44, right + 6, 436, 15);
}

void PrintEntry(int row, const HighscoreEntry& entry) {
  platform::SetTextCursor(2 * row + 6, 30);
  platform::Print(entry.name, PrintEnd::NextZone);
  platform::PrintNumber(entry.score, PrintEnd::NewLine);
}

void DrawTitle(int top_length) {
  struct Piece {
    const char* text;
    int colour;
  };
  static constexpr Piece kPieces[] = {{"-", 1},    {"=", 2},  {" H I ", 3},
                                      {"G H ", 4}, {"S ", 5}, {"C O ", 4},
                                      {"R E ", 3}, {"=", 2},  {"-", 1}};
  platform::SetTextCursor(5, 25 + top_length / 2);
  for (const Piece& piece : kPieces) {
    platform::SetForeground(piece.colour);
    platform::Print(piece.text, PrintEnd::Stay);
  }
}

// Short random walks of grey dots over the black panel field; text and frame stay untouched.
void DrawSpeckles(int right) {
  for (int n = 0; n < 100; ++n) {
    int x =
        kPanelLeft + platform::Floor(platform::Random() * static_cast<float>(right - kPanelLeft));
    int y = kPanelTop + platform::Floor(platform::Random() * (kPanelBottom - kPanelTop));
    const int colour = 8 + platform::Floor(platform::Random() * 5);
    for (int step = 0; step < 20; ++step) {
      x = x - 1 + platform::Floor(platform::Random() * 3);
      y = y - 1 + platform::Floor(platform::Random() * 3);
      if (platform::GetPixel(x, y) == 0) platform::SetPixel(x, y, colour);
    }
  }
}

int PulseComponent(double angle) {
  return std::abs(platform::Floor(63 * std::sin(angle)));
}

// Colour 14, the new entry's colour, runs through the hues until a key is pressed.
void PulseUntilKey() {
  float phase = 0.0f;
  while (platform::KeyPoll().empty()) {
    phase += 0.01f;
    SetColourRegister(14, PulseComponent(phase), PulseComponent(phase + kThirdTurn),
                      PulseComponent(phase + kTwoThirdsTurn));
    platform::WaitRetrace();
  }
}

// Puts the new entry into the table as the file holds it now and writes the file, all under
// the file's lock (never held while a name is typed), so that another program's entry written
// meanwhile stays. `table` becomes the table shown; gives the new entry's row (0: none).
int SaveEntry(HighscoreTable& table, std::string name, int32_t points) {
  std::string cause;
  if (g_create_folder) cause = platform::CreateFoldersOf(g_file);
  int row = 0;
  bool saved = false;
  if (cause.empty()) {
    platform::BeginFileUpdate(g_file);
    HighscoreTable fresh{};
    const TableRead read = ReadHighscoreFile(g_file, fresh, &cause);
    if (read == TableRead::Unreadable) {
      cause = "cannot read it: " + cause;
    } else {
      table = fresh;
      row = InsertionRow(table, points);
      if (row > 0) InsertEntry(table, row, std::move(name), points);
      saved = row == 0 || WriteHighscoreFile(g_file, table, &cause);
    }
    platform::EndFileUpdate(g_file);
  }
  if (!saved) {
    // The entry is lost, as with any failing step now; the player is told where and why.
    std::fprintf(stderr, "vorkat: cannot save the highscore table to %s: %s\n", g_file.c_str(),
                 cause.c_str());
    platform::ReportFailure("write vorkat.hsc", "cannot write the file");
  }
  return row;
}

}  // namespace

void SetHighscoreFile(std::string path, bool create_folder) {
  g_file = std::move(path);
  g_create_folder = create_folder;
}

const std::string& HighscoreFile() {
  return g_file;
}

const HighscoreTable& LastHighscores() {
  return g_last_table;
}

int LastNewRow() {
  return g_last_new_row;
}

void ShowHighscores() {
  platform::SetScreenName("highscores");
  AddHighscoreState();

  platform::ResetPalette();
  HighscoreTable table{};
  platform::ClearScreen();
  // Negative points keep their sign: they earn a place only above lower negative scores.
  const int32_t points = board::ScoreBoard.points;

  // From here on every failing step is skipped: a missing file, an unwritable directory and
  // the tiles that do not fit on the screen.
  platform::InstallErrorHandler();

  // The table as it is now (a backend with a shared store brings it up to date first); the
  // file is not held while the name is typed.
  std::string cause;
  platform::BeginFileUpdate(g_file);
  const TableRead read = ReadHighscoreFile(g_file, table, &cause);
  platform::EndFileUpdate(g_file);
  if (read == TableRead::Unreadable) {
    // A table that is there but cannot be read is never replaced: the new entry is lost.
    std::fprintf(stderr, "vorkat: cannot read the highscore table %s: %s; it is left as it is\n",
                 g_file.c_str(), cause.c_str());
    platform::ReportFailure("read vorkat.hsc", "cannot open or read the file");
  }
  g_last_table = table;

  platform::SetForeground(6);
  SetColourRegister(6, 10, 43, 63);

  int new_row = InsertionRow(table, points);
  if (new_row > 0) {
    std::string name = AskName();
    new_row = read == TableRead::Unreadable ? 0 : SaveEntry(table, std::move(name), points);
  }
  g_last_new_row = new_row;

  platform::ClearScreen();
  for (int i = 0; i < 16; ++i) SetColourRegister(i, 0, 0, 0);  // draw unseen until the panel

  const int top_length = TopScoreLength(table);
  const int right = 390 + 18 * (top_length / 2);
  DrawTexture();
  DrawPanel(right);
  SetPanelRegisters();
  DrawBevel(right);

  platform::SetForeground(6);
  SetColourRegister(6, 10, 43, 63);
  for (int i = 1; i <= kHighscoreEntries; ++i) {
    const HighscoreEntry& entry = table[static_cast<size_t>(i - 1)];
    if (entry.score > 0) PrintEntry(i, entry);
  }
  DrawTitle(top_length);
  if (new_row > 0) {
    platform::SetForeground(14);
    PrintEntry(new_row, table[static_cast<size_t>(new_row - 1)]);
  }
  DrawSpeckles(right);

  g_last_table = table;

  PulseUntilKey();
}

}  // namespace pages
