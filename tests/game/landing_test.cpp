// Landing: full rows found, flashed and removed, scoring with its rounding, levels, the acid
// meter's share, and the bombs.
#include <gtest/gtest.h>

#include "board/bombs.h"
#include "board/cell_renderer.h"
#include "board/score_board.h"
#include "game/game_loop.h"
#include "support/game_fixture.h"

namespace {

using game_testing::g_game_overs;
using game_testing::GameFixture;

// Sets up wells by hand, lets the piece land and checks what is left: stones, colours, score,
// level, fall interval and pixels. Apart from the last test, which calls board::ExplodeBomb
// directly, each one goes through game::LandPiece, which puts the piece into the grids, sets off
// an active bomb, and then removes and scores full rows. The usual setup is FillRow(row, gap),
// which leaves one column open, and an upright bar placed in that gap. The grids, ScoreBoard,
// FallInterval and the piece are globals, so tests with several cases reset what they depend on
// before each landing.
class LandingTest : public GameFixture {
 protected:
  // Every stone of rows 1..23 as text, one row per line, "." free and the colour code taken.
  static std::string Well() {
    std::string out;
    for (int y = 1; y <= 23; ++y) {
      for (int x = 1; x <= 12; ++x)
        out +=
            board::Playfield(x, y) == 1 ? static_cast<char>('a' + board::ColourField(x, y)) : '.';
      out += '\n';
    }
    return out;
  }
  // Marks row y with a distinct pattern: stones in column y % 12 + 1 coloured y % 8 + 1.
  static void MarkRow(int y) {
    // Column and colour together repeat only after 24 rows, so a stone found later can be traced
    // to its old row. Row 21 gets column 10 and colour 6. The colour is never 0, which would look
    // like an empty cell.
    const int x = y % 12 + 1;
    board::Playfield(x, y) = board::kStone;
    board::ColourField(x, y) = static_cast<int16_t>(y % 8 + 1);
  }
};

TEST_F(LandingTest, RowsTwentyAndTwentyTwoGoAtOnce) {
  for (int y = 10; y <= 23; ++y) MarkRow(y);
  // The marks go in first, so filling rows 20 and 22 covers theirs and leaves only column 7 open.
  FillRow(20, 7);
  FillRow(22, 7);
  SetPiece({{7, 20}, {7, 21}, {7, 22}, {7, 19}});  // an upright bar filling both gaps
  game::PieceColour = 3;
  const int row21_column = 21 % 12 + 1;
  const int row19_column = 19 % 12 + 1;
  game::LandPiece();

  EXPECT_EQ(board::ScoreBoard.lines, 2);
  EXPECT_EQ(board::ScoreBoard.points, 41);
  // Full rows are listed from index 1, the upper one first.
  EXPECT_EQ(game::FullRows[1], 20);
  EXPECT_EQ(game::FullRows[2], 22);
  // Row 21 moved down by one, everything above row 20 by two; row 23 stayed.
  EXPECT_EQ(board::Playfield(row21_column, 22), 1);
  EXPECT_EQ(board::Playfield(7, 22), 1);  // the bar's cell in row 21
  EXPECT_EQ(board::ColourField(7, 22), 3);
  EXPECT_EQ(board::Playfield(row19_column, 21), 1);
  EXPECT_EQ(board::Playfield(7, 21), 1);  // the bar's cell in row 19
  // Row 10 lies above both removed rows and drops by two, while row 23 lies below both and keeps
  // its place.
  EXPECT_EQ(board::Playfield(10 % 12 + 1, 12), 1);
  EXPECT_EQ(board::Playfield(23 % 12 + 1, 23), 1);
  int stones = 0;
  for (int y = 1; y <= 23; ++y)
    for (int x = 1; x <= 12; ++x) stones += board::Playfield(x, y);
  // Fourteen rows were marked and two of them went, which leaves 12 marks. The bar loses its cells
  // in rows 20 and 22 and keeps those from 19 and 21.
  EXPECT_EQ(stones, 12 + 2);  // rows 10..21 and 23 marked, plus the bar's two cells left over
  // The well was repainted from ColourField: the moved stone shows in its new cell.
  EXPECT_EQ(Pixel(board::CellLeft(7), board::CellTop(22) + 7), 3);
  EXPECT_EQ(Pixel(board::CellLeft(1) + 7, board::CellTop(20) + 7), 0);
  EXPECT_EQ(Pixel(board::CellLeft(7), board::CellTop(20) + 7), 18 % 8 + 1);  // row 18's stone
}

TEST_F(LandingTest, TheFullRowsFlashLightGreyBeforeTheyGo) {
  FillRow(23, 1);
  SetPiece({{1, 23}, {1, 22}, {1, 21}, {1, 20}});
  // Look at the screen while the flash is shown: the backend waits in 0.1 s, then 0.5 s.
  struct Probe : testing_support::FakeBackend {
    void Wait(uint64_t deadline_ns, bool wake_on_key) override {
      // By 0.15 s the first phase of 0.1 s is over, so this reads the flash colour. The value -1
      // means not sampled yet, so each field keeps its first reading.
      if (now_ns_ > 150'000'000 && flash < 0)
        flash = platform::GetPixel(board::CellLeft(5) + 7, board::CellTop(23) + 7);
      if (black < 0) black = platform::GetPixel(board::CellLeft(5) + 7, board::CellTop(23) + 7);
      FakeBackend::Wait(deadline_ns, wake_on_key);
    }
    int flash = -1;
    int black = -1;
  } probe;
  platform::SetBackend(&probe);
  // The cell is painted in a colour beforehand, so a 0 at the first wait shows that the row was
  // blanked and not merely never drawn.
  board::DrawCell(5, 23, 5);
  game::LandPiece();
  EXPECT_EQ(probe.black, 0);
  EXPECT_EQ(probe.flash, 15);
  EXPECT_GE(probe.now_ns_, 600'000'000u);
}

struct Bonus {
  int rows;
  int32_t pointsBefore;
  int32_t gained;
};

// The new total is rounded, not the bonus alone, so the gain depends on the points before. The
// three-row cases fit a bonus of 67.5: from 0 the total 67.5 becomes 68, a gain of 68; from 1 the
// total 68.5 also becomes 68, a gain of 67.
TEST_F(LandingTest, TheBonusIsRoundedHalfToEven) {
  const Bonus cases[] = {
      {1, 0, 15}, {2, 0, 41}, {3, 0, 68}, {3, 1, 67}, {3, 2, 68}, {3, 5, 67}, {4, 0, 94},
  };
  for (const Bonus& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows from " << c.pointsBefore);
    board::Playfield.Clear();
    board::ColourField.Clear();
    board::BuildWallsAndFloor();
    // The bar covers rows 20 to 23, so one to four filled rows with a gap in column 4 are
    // completed by the same piece.
    for (int k = 0; k < c.rows; ++k) FillRow(23 - k, 4);
    SetPiece({{4, 23}, {4, 22}, {4, 21}, {4, 20}});
    board::ScoreBoard = {c.pointsBefore, 0, 0, 0};
    game::LandPiece();
    EXPECT_EQ(board::ScoreBoard.points - c.pointsBefore, c.gained);
    EXPECT_EQ(board::ScoreBoard.lines, c.rows);
  }
}

TEST_F(LandingTest, TheTenthLineRaisesTheLevelOnce) {
  const struct {
    int16_t linesBefore;
    int rows;
    int16_t level;
  } cases[] = {{8, 2, 1}, {8, 4, 1}, {9, 1, 1}, {5, 4, 0}, {18, 4, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linesBefore << " + " << c.rows);
    board::Playfield.Clear();
    board::BuildWallsAndFloor();
    for (int k = 0; k < c.rows; ++k) FillRow(23 - k, 9);
    SetPiece({{9, 23}, {9, 22}, {9, 21}, {9, 20}});
    board::ScoreBoard = {0, c.linesBefore, static_cast<int16_t>(c.linesBefore / 10), 0};
    game::FallInterval = 0.35f - 0.025f * static_cast<float>(c.linesBefore / 10);
    game::LandPiece();
    EXPECT_EQ(board::ScoreBoard.level, c.level);
  }
  game::FallInterval = 0.35f;
  board::ScoreBoard = {0, 9, 0, 0};
  board::Playfield.Clear();
  board::BuildWallsAndFloor();
  FillRow(23, 9);
  // No piece is set here: the bar of the last case still stands in column 9 and fills the gap.
  game::LandPiece();
  EXPECT_EQ(board::ScoreBoard.level, 1);
  EXPECT_FLOAT_EQ(game::FallInterval, 0.325f);
}

TEST_F(LandingTest, TheFallIntervalHasNoLowerBound) {
  game::FallInterval = 0.35f - 14 * 0.025f;
  board::ScoreBoard = {0, 149, 14, 0};
  FillRow(23, 9);
  SetPiece({{9, 23}, {9, 22}, {9, 21}, {9, 20}});
  game::LandPiece();
  EXPECT_EQ(board::ScoreBoard.level, 15);
  EXPECT_NEAR(game::FallInterval, -0.025f, 1e-6);
}

TEST_F(LandingTest, AStoneInRowOneStaysAndIsCopiedIntoRowTwo) {
  board::Playfield(3, 1) = board::kStone;
  board::ColourField(3, 1) = 6;
  FillRow(23, 11);
  SetPiece({{11, 23}, {11, 22}, {11, 21}, {11, 20}});
  // Removing row 23 copies each row above it one down. Row 1 has no row above to copy from and
  // keeps its own contents, so its stone ends up in both rows.
  game::LandPiece();
  EXPECT_EQ(board::Playfield(3, 1), 1);
  EXPECT_EQ(board::ColourField(3, 1), 6);
  EXPECT_EQ(board::Playfield(3, 2), 1);
  EXPECT_EQ(board::ColourField(3, 2), 6);
}

TEST_F(LandingTest, AcidRainShareOfALanding) {
  board::option[board::kAcidRain] = board::kOn;
  // A landing adds 4 to the meter up to 104, where it stays. The point for the landing is still
  // given at 104.
  for (auto [before, after] : {std::pair{0, 4}, {96, 100}, {100, 104}, {104, 104}}) {
    board::AcidMeter.value = static_cast<int16_t>(before);
    const int32_t points = board::ScoreBoard.points;
    SetPiece({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    game::LandPiece();
    EXPECT_EQ(board::AcidMeter.value, after);
    EXPECT_EQ(board::ScoreBoard.points, points + 1);
  }
  board::option[board::kAcidRain] = board::kOff;
  SetPiece({{2, 1}, {2, 1}, {2, 1}, {2, 1}});
  game::LandPiece();
  EXPECT_EQ(board::AcidMeter.value, 104);
  // These are the points of the four landings above; with the option off, the fifth adds nothing.
  EXPECT_EQ(board::ScoreBoard.points, 4);
}

TEST_F(LandingTest, ABombOnTheFloorInColumnOneWithRadiusThree) {
  for (int y = 15; y <= 23; ++y) FillRow(y, 12);
  board::BombActive = 1;
  game::PieceColour = board::cell::kBomb;
  SetPiece({{1, 23}, {1, 23}, {1, 23}, {1, 23}});
  // The first argument is the number of choices and the second the one to be drawn. Radius 3
  // around (1,23) spans columns -2 to 4 and rows 20 to 26, of which only columns 1 to 4 and rows
  // 20 to 23 lie in the well.
  NextChoiceGives(3, 3);  // the radius drawn at the landing
  const uint64_t t0 = backend_.now_ns_;
  game::LandPiece();
  EXPECT_EQ(board::BombActive, 0);
  for (int y = 15; y <= 23; ++y) {
    for (int x = 1; x <= 12; ++x) {
      const bool hole = x <= 4 && y >= 20;
      const bool stone = x != 12 && !hole;
      EXPECT_EQ(board::Playfield(x, y), stone ? 1 : 0) << x << "," << y;
      if (hole) {
        EXPECT_EQ(board::ColourField(x, y), 0);
      }
    }
  }
  EXPECT_EQ(board::Playfield(0, 23), 1);  // walls and floor are never touched
  EXPECT_EQ(board::Playfield(1, 24), 1);
  EXPECT_EQ(board::ScoreBoard.points, 0);
  EXPECT_GE(backend_.now_ns_ - t0, 300'000'000u);
  EXPECT_EQ(Pixel(board::CellLeft(2) + 7, board::CellTop(21) + 7), 0);  // black after the show
}

TEST_F(LandingTest, ABombThatCompletedARowLeavesItNotFull) {
  FillRow(23, 5);
  FillRow(22, 5);
  board::BombActive = 1;
  game::PieceColour = board::cell::kBomb;
  // The bomb fills the gap in row 23. The blast must come before the search for full rows, or this
  // row would count as a line.
  SetPiece({{5, 23}, {5, 23}, {5, 23}, {5, 23}});
  NextChoiceGives(3, 1);
  game::LandPiece();
  EXPECT_EQ(board::ScoreBoard.lines, 0);
  EXPECT_EQ(board::ScoreBoard.points, 0);
  for (int x = 4; x <= 6; ++x) {
    EXPECT_EQ(board::Playfield(x, 23), 0);
    EXPECT_EQ(board::Playfield(x, 22), 0);
  }
  EXPECT_EQ(board::Playfield(3, 23), 1);
  EXPECT_EQ(board::Playfield(7, 22), 1);
}

TEST_F(LandingTest, TheExplosionShowsAndIsCutAtTheTopOfTheGrids) {
  board::BombActive = 1;
  SetPiece({{6, 1}, {6, 1}, {6, 1}, {6, 1}});
  board::Playfield(6, 1) = board::kStone;
  board::Playfield(4, -1) = board::kStone;  // above the well, inside the grids
  board::Playfield(10, 1) = board::kStone;  // beside the square
  struct Probe : testing_support::FakeBackend {
    void Wait(uint64_t deadline_ns, bool wake_on_key) override {
      if (shown < 0) shown = platform::GetPixel(board::CellLeft(4) + 6, board::CellTop(4) + 6);
      FakeBackend::Wait(deadline_ns, wake_on_key);
    }
    int shown = -1;
  } probe;
  platform::SetBackend(&probe);
  board::ExplodeBomb(3);
  // The image counts its pixels from 1, so offset 6 within the cell is image pixel 7.
  EXPECT_EQ(probe.shown, data::ExplosionImage(7, 7));
  EXPECT_EQ(board::Playfield(4, -1), 0);
  EXPECT_EQ(board::Playfield(6, 1), 0);
  EXPECT_EQ(board::Playfield(10, 1), 1);
  EXPECT_EQ(board::BombActive, 0);
  EXPECT_EQ(board::Playfield(3, 0), 0);
  EXPECT_EQ(Pixel(board::CellLeft(4) + 6, board::CellTop(4) + 6), 0);
}

}  // namespace
