// Spawn cells, the double spawn test's game over, and the next-piece preview.
#include "board/pieces.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "board/cell_renderer.h"
#include "support/game_fixture.h"

namespace {

using board::CellLeft;
using board::CellTop;
using game_testing::g_game_overs;
using game_testing::GameFixture;

class PiecesTest : public GameFixture {};

struct Spawn {
  int16_t type;
  const char* cells;  // cells 1..4 as (column,row)
};

constexpr Spawn kSpawns[] = {
    {1, "(7,2)(7,1)(6,2)(8,2)"}, {2, "(6,1)(6,2)(7,1)(7,2)"},  {3, "(7,1)(8,1)(6,2)(7,2)"},
    {4, "(6,1)(7,1)(8,2)(7,2)"}, {5, "(6,2)(6,1)(7,1)(6,3)"},  {6, "(7,2)(7,1)(6,1)(7,3)"},
    {7, "(7,2)(7,1)(7,3)(7,4)"}, {99, "(7,1)(7,1)(7,1)(7,1)"},
};

// Border and centre colour of a cell on the screen.
std::pair<int, int> CellColours(int column, int row) {
  return {platform::GetPixel(CellLeft(column), CellTop(row) + 7),
          platform::GetPixel(CellLeft(column) + 7, CellTop(row) + 7)};
}

TEST_F(PiecesTest, EveryTypeEntersAtItsSpawnCellsAndIsPreviewedNineColumnsLeft) {
  for (const Spawn& spawn : kSpawns) {
    SCOPED_TRACE(spawn.type);
    platform::SetMode(platform::Mode::Mode320x200);
    platform::SetMode(platform::Mode::Mode640x480);
    board::NextPieceType = spawn.type;
    board::SpawnPiece(spawn.type);
    EXPECT_EQ(PieceText(), spawn.cells);
    EXPECT_EQ(g_game_overs, 0);
    EXPECT_EQ(platform::GetPixel(CellLeft(7) + 7, CellTop(1) + 7), 0);  // not drawn in the well

    board::DrawNextPreview();
    std::set<std::pair<int, int>> shape;
    for (int i = 1; i <= 4; ++i)
      shape.insert({board::ActivePiece.x[i] - 9, board::ActivePiece.y[i]});
    for (int row = 1; row <= 4; ++row) {
      for (int column = -3; column <= -1; ++column) {
        SCOPED_TRACE(testing::Message() << "preview cell " << column << "," << row);
        const auto [border, centre] = CellColours(column, row);
        if (spawn.type == board::kBombPiece && column == -2 && row == 2) {
          EXPECT_EQ(centre, 4);  // the bomb's red body over the blue block
        } else if (spawn.type != board::kBombPiece && shape.count({column, row})) {
          EXPECT_EQ(border, 2);  // green with a light green centre
          EXPECT_EQ(centre, 10);
        } else {
          EXPECT_EQ(border, 1);  // blue with a light blue centre
          EXPECT_EQ(centre, 9);
        }
      }
    }
  }
  EXPECT_EQ(platform::GetPixel(180, 100), 0);  // the box is x 181..222
  EXPECT_EQ(platform::GetPixel(181, 94), 9);
  EXPECT_EQ(platform::GetPixel(222, 149), 9);
}

TEST_F(PiecesTest, ATakenCellOfTheNextBarEndsTheGameEvenWhenTheCurrentPieceFits) {
  board::Playfield(7, 4) = board::kStone;
  board::ColourField(7, 4) = 5;
  board::SpawnPiece(2);
  EXPECT_EQ(g_game_overs, 0);
  EXPECT_FALSE(game::GameOverFlag);

  NextChoiceGives(15, 1);  // the colour drawn is 1 (blue)
  board::SpawnPiece(7);
  EXPECT_EQ(g_game_overs, 1);
  EXPECT_TRUE(game::GameOverFlag);
  // The blocked piece is drawn over the stones in one colour; the grids are not written.
  for (int row = 1; row <= 4; ++row) {
    const auto [border, centre] = CellColours(7, row);
    EXPECT_EQ(border, 1) << row;
    EXPECT_EQ(centre, 9) << row;
  }
  EXPECT_EQ(board::ColourField(7, 4), 5);
  EXPECT_EQ(board::ColourField(7, 1), 0);
  EXPECT_EQ(board::Playfield(7, 1), 0);
}

TEST_F(PiecesTest, ABlockedPieceOfColourFifteenShowsOneLightAndThreeDarkGreyCells) {
  board::Playfield(6, 2) = board::kStone;
  NextChoiceGives(15, 15);
  board::SpawnPiece(1);
  EXPECT_EQ(g_game_overs, 1);
  EXPECT_EQ(CellColours(7, 2), std::make_pair(7, 15));
  EXPECT_EQ(CellColours(7, 1), std::make_pair(8, 7));
  EXPECT_EQ(CellColours(6, 2), std::make_pair(8, 7));
  EXPECT_EQ(CellColours(8, 2), std::make_pair(8, 7));
}

TEST_F(PiecesTest, RandomShapesAreOneToSeven) {
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) seen.insert(board::RandomShape());
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
