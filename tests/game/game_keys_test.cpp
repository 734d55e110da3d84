// The fall steps and the key table: moves, drops, the fast drop, turns, pause and the end keys.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "board/cell_renderer.h"
#include "game/game_loop.h"
#include "machine/introspection.h"
#include "support/game_fixture.h"

namespace {

using game_testing::g_game_overs;
using game_testing::GameFixture;

// Checks what a single key press and a single fall step do to the active piece, the clock and the
// screen. Some tests hand a key string straight to game::HandleKey; others schedule keys on the
// fake backend at absolute nanosecond times, and game::FallStep picks them up while it runs. Both
// paths work on the same global piece, grids and drop settings, so a test places its piece first
// and then runs its steps in order. The two-byte keys start with a zero byte and need the explicit
// length, since a plain literal would end at that zero.
const std::string kLeft("\0K", 2);
const std::string kRight("\0M", 2);
const std::string kDown("\0P", 2);
const std::string kUp("\0H", 2);
const std::string kF10("\0D", 2);
const std::string kF11 = std::string(1, '\0') + static_cast<char>(133);

constexpr uint64_t kMs = 1'000'000;

class GameKeysTest : public GameFixture {
 protected:
  // The bar standing in column `column`, its top in row `top`.
  static void UprightBar(int column, int top) {
    // The second cell from the top comes first, because it is the one that stays put when the bar
    // turns. Cells count from 1, so for top 10 the rows are y[1] = 11, y[2] = 10, y[3] = 12 and
    // y[4] = 13.
    SetPiece({{column, top + 1}, {column, top}, {column, top + 2}, {column, top + 3}});
    board::PieceType = 7;
  }
  // Runs fall steps until one ends; returns its result and how long it took in seconds.
  std::pair<game::FallResult, double> TimedStep() {
    const double t0 = Now();
    const game::FallResult result = game::FallStep();
    return {result, Now() - t0};
  }
};

TEST_F(GameKeysTest, MovesAreBlockedByWallsAndStones) {
  const struct {
    std::string key;
    int column;
    int stone;  // a stone beside the bar's third cell (0: none)
    int expected;
  } cases[] = {
      {kLeft, 5, 0, 4}, {"4", 5, 0, 4},   {kRight, 5, 0, 6}, {"6", 5, 0, 6},
      {kLeft, 1, 0, 1}, {"6", 12, 0, 12}, {kLeft, 5, 4, 5},  {kRight, 5, 6, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " stone " << c.stone);
    // Clearing removes the walls and the floor as well, so they have to be rebuilt before each
    // case.
    board::Playfield.Clear();
    board::BuildWallsAndFloor();
    // Row 12 holds the third cell of a bar whose top is 10. The stone touches that cell alone, yet
    // all four must stay where they are.
    if (c.stone) board::Playfield(c.stone, 12) = board::kStone;
    UprightBar(c.column, 10);
    game::HandleKey(c.key);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(board::ActivePiece.x[i], c.expected);
    EXPECT_EQ(board::ActivePiece.y[1], 11);
  }
}

TEST_F(GameKeysTest, RotateKeysTurnThePiece) {
  for (const std::string& key : {std::string("\r"), kUp, std::string("8"), std::string("+")}) {
    UprightBar(6, 10);
    game::HandleKey(key);
    // The bar turns about its first cell (6,11): the cell above goes to its left, and the two
    // below go to its right.
    EXPECT_EQ(PieceText(), "(6,11)(5,11)(7,11)(8,11)");
  }
  board::SpawnPiece(board::kBombPiece);
  board::PieceType = board::kBombPiece;
  // The four cells of a bomb lie on one square, so a turn leaves them in place.
  game::HandleKey("\r");
  EXPECT_EQ(PieceText(), "(7,1)(7,1)(7,1)(7,1)");
}

TEST_F(GameKeysTest, AFallStepLastsSevenTicksAndMovesOneRow) {
  UprightBar(6, 1);
  const auto [result, seconds] = TimedStep();
  EXPECT_EQ(result, game::FallResult::Moved);
  EXPECT_NEAR(seconds, 7 * platform::kTickSeconds, 0.006);
  EXPECT_EQ(board::ActivePiece.y[2], 2);
  // Drawn in its colour while it fell, erased once it moved on.
  EXPECT_EQ(board::ColourField(6, 1), 0);
}

TEST_F(GameKeysTest, AFallStepAcrossMidnightEndsOnTime) {
  // Midnight falls 0.1 s into the step. A deadline kept as seconds of the day would then lie
  // beyond the clock's restart at zero, and the step would not end on time.
  backend_.start_s_ = 86400.0 - 0.1;
  UprightBar(6, 1);
  const auto [result, seconds] = TimedStep();
  EXPECT_EQ(result, game::FallResult::Moved);
  EXPECT_NEAR(seconds, 0.35, 0.06);
}

TEST_F(GameKeysTest, FiveAndCursorDownDropOneRowPerPress) {
  UprightBar(6, 1);
  // Each press ends the step it arrives in: the first after about 20 ms, the second about 40 ms
  // after that, both under the 0.05 s limit.
  backend_.ScheduleKey(20 * kMs, "5");
  backend_.ScheduleKey(60 * kMs, kDown);
  for (int press = 1; press <= 2; ++press) {
    const auto [result, seconds] = TimedStep();
    EXPECT_EQ(result, game::FallResult::Moved);
    EXPECT_LT(seconds, 0.05);
    EXPECT_EQ(board::ActivePiece.y[2], 1 + press);
  }
  EXPECT_FLOAT_EQ(game::FallInterval, 0.35f);
  EXPECT_NEAR(TimedStep().second, 7 * platform::kTickSeconds, 0.06);  // then the normal pace
}

TEST_F(GameKeysTest, ZeroDropsFastUntilAMoveCancelsIt) {
  UprightBar(6, 1);
  backend_.ScheduleKey(10 * kMs, "0");
  TimedStep();  // the step in which "0" is pressed
  for (int i = 0; i < 3; ++i) {
    const auto [result, seconds] = TimedStep();
    EXPECT_EQ(result, game::FallResult::Moved);
    EXPECT_LE(seconds, platform::kTickSeconds + 0.006);  // 0.01 s: the next clock tick
  }
  // The boost is subtracted from the interval, which leaves 0.01 s per row: 0.35 - 0.34 at the
  // starting pace.
  EXPECT_FLOAT_EQ(game::DropBoost, game::FallInterval - 0.01f);
  // Key times are absolute, so the press is set relative to the present moment, after the steps
  // already run.
  backend_.ScheduleKey(backend_.now_ns_ + 10 * kMs, kLeft);
  TimedStep();
  EXPECT_EQ(game::DropBoost, 0.0f);
  EXPECT_EQ(board::ActivePiece.x[1], 5);
  EXPECT_GT(TimedStep().second, 6 * platform::kTickSeconds);
}

TEST_F(GameKeysTest, ThePieceLandsOnTheFloorAndOnStones) {
  // With its top in row 20 the bar already reaches row 23, the last one above the floor, so the
  // first step lands it without a move.
  UprightBar(3, 20);
  EXPECT_EQ(TimedStep().first, game::FallResult::Landed);
  EXPECT_EQ(board::ActivePiece.y[4], 23);
  // The bar's lowest cell starts in row 7. One step takes it to row 8, directly above the stone,
  // and the next one finds it blocked.
  board::Playfield(8, 9) = board::kStone;
  UprightBar(8, 4);
  EXPECT_EQ(TimedStep().first, game::FallResult::Moved);
  EXPECT_EQ(TimedStep().first, game::FallResult::Landed);
  EXPECT_EQ(board::ActivePiece.y[4], 8);
  EXPECT_EQ(board::ColourField(8, 8), game::PieceColour);  // it stays drawn
}

TEST_F(GameKeysTest, EscEndsTheGameAtOnce) {
  UprightBar(6, 1);
  backend_.ScheduleKey(10 * kMs, "\x1b");
  EXPECT_EQ(TimedStep().first, game::FallResult::GameEnded);
  EXPECT_EQ(g_game_overs, 1);
}

TEST_F(GameKeysTest, PauseGreysTheScreenUntilAKey) {
  UprightBar(6, 1);
  backend_.ScheduleKey(10 * kMs, "p");
  backend_.ScheduleKey(3000 * kMs, "x");
  game::FallStep();
  EXPECT_GE(Now(), 3.0);  // the piece did not fall while paused
  EXPECT_EQ(board::ActivePiece.y[2], 2);
  EXPECT_EQ(platform::GetScreen().palette[1][2], 42);  // the standard colours are back
  EXPECT_EQ(platform::ScreenName(), "game");
}

// Remembers what the text screen showed while the program waited.
class TextProbe : public testing_support::FakeBackend {
 public:
  // The text screen is gone again by the time HandleKey returns, so it is sampled at each wait.
  // Later waits overwrite earlier ones, which leaves the last text screen shown.
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (platform::CurrentMode() == platform::Mode::ModeText80x25) {
      const platform::Screen& s = platform::GetScreen();
      row1.clear();
      for (int col = 1; col <= 80; ++col) row1 += static_cast<char>(platform::CharAt(1, col));
      while (!row1.empty() && row1.back() == ' ') row1.pop_back();
      cursor = {s.cursorRow, s.cursorCol, s.cursorVisible ? 1 : 0};
    }
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  std::string row1;
  std::tuple<int, int, int> cursor{};
};

TEST_F(GameKeysTest, BossKeyShowsAPromptUntilAKey) {
  TextProbe probe;
  platform::SetBackend(&probe);
  UprightBar(6, 5);
  probe.ScheduleKey(2000 * kMs, "y");
  game::HandleKey(kF10);
  EXPECT_EQ(probe.row1, "C:\\DOS>");
  // The prompt fills columns 1 to 7, so the visible cursor stands in column 8.
  EXPECT_EQ(probe.cursor, std::make_tuple(1, 8, 1));
  EXPECT_EQ(platform::QueuedKeys(), 0);  // the key that ends it is consumed
  EXPECT_EQ(probe.now_ns_, 2000 * kMs);
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_EQ(platform::ScreenName(), "game");
}

TEST_F(GameKeysTest, ShellWithoutATerminalSaysSoAndReturnsToTheGame) {
  TextProbe probe;
  platform::SetBackend(&probe);
  probe.shell_ok_ = false;
  probe.ScheduleKey(5000 * kMs, "x");
  game::HandleKey(kF11);
  // The attempt is counted even though the shell could not run.
  EXPECT_EQ(probe.shells_, 1);
  EXPECT_EQ(probe.row1, "No command shell available. Press a key.");
  EXPECT_EQ(probe.now_ns_, 5000 * kMs);  // it waited for the key
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
  EXPECT_EQ(platform::ScreenName(), "game");
  EXPECT_FALSE(game::GameOverFlag);
}

TEST_F(GameKeysTest, AShellThatRanReturnsStraightToTheGame) {
  TextProbe probe;
  platform::SetBackend(&probe);
  probe.shell_ok_ = true;
  game::HandleKey(kF11);
  EXPECT_EQ(probe.shells_, 1);
  EXPECT_EQ(probe.now_ns_, 0u);  // no key was awaited
  EXPECT_EQ(platform::CurrentMode(), platform::Mode::Mode640x480);
}

}  // namespace
