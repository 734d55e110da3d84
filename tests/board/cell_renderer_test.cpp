// The cell renderer: colour normalisation in place, blocks, the bomb, the images, DrawPiece.
#include "board/cell_renderer.h"

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace {

using board::CellBottom;
using board::CellLeft;
using board::CellTop;
using game_testing::g_game_overs;
using game_testing::GameFixture;

// Draws single cells and whole pieces through the board's renderer and reads the pixels back from
// the screen. The main thread is the colour code, which DrawCell takes by reference and rewrites,
// so one call can change what the next one draws with the same variable. Other tests cover which
// pixels of the special pictures are clear, what may be drawn outside the cell itself, and what
// DrawPiece leaves in ColourField. Expected image pixels come from the same data tables that hold
// the pictures, not from copies.
class CellRendererTest : public GameFixture {};

// One expected result of DrawCell. The centre is the border colour plus 8, so code 10 becomes 2
// with a centre of 10; the exception is border 8, whose centre is 7.
struct Normalisation {
  int16_t code;
  int16_t after;  // the caller's variable after the call
  int border;     // colour of the 3-pixel border
  int centre;     // colour of the 8 x 8 centre
};

TEST_F(CellRendererTest, NormalisesTheColourInPlaceAndDrawsTheBevelledBlock) {
  const Normalisation table[] = {
      {1, 1, 1, 9},   {2, 2, 2, 10},  {3, 3, 3, 11},  {4, 4, 4, 12},  {5, 5, 5, 13},
      {6, 6, 6, 14},  {7, 8, 8, 7},   {8, 8, 8, 7},   {9, 1, 1, 9},   {10, 2, 2, 10},
      {11, 3, 3, 11}, {12, 4, 4, 12}, {13, 5, 5, 13}, {14, 6, 6, 14}, {15, 7, 7, 15},
  };
  // A cell is 14 pixels wide: 3 of border, 8 of centre, 3 of border. The centre therefore starts
  // at left + 3, and right - 2 is the innermost column of the right border.
  const int left = CellLeft(3), top = CellTop(5), right = left + 13, bottom = top + 13;
  for (const Normalisation& n : table) {
    SCOPED_TRACE(n.code);
    int16_t code = n.code;
    board::DrawCell(3, 5, code);
    EXPECT_EQ(code, n.after);
    EXPECT_EQ(Pixel(left, top + 7), n.border);
    EXPECT_EQ(Pixel(right - 2, top + 7), n.border);
    EXPECT_EQ(Pixel(left + 3, top + 3), n.centre);
    EXPECT_EQ(Pixel(left + 7, top + 7), n.centre);
    EXPECT_EQ(Pixel(left, top), n.centre);  // the diagonals join the corners to the centre
    EXPECT_EQ(Pixel(right, bottom), n.centre);
    EXPECT_EQ(Pixel(left + 1, top + 2), n.border);
  }
}

// Normalising twice is not the same as once: 15 becomes 7, and 7 passed in again becomes 8. A
// caller that reuses its variable sees the colour change between cells.
TEST_F(CellRendererTest, FifteenReadsSevenThenEight) {
  int16_t code = 15;
  board::DrawCell(1, 1, code);
  EXPECT_EQ(code, 7);
  board::DrawCell(2, 1, code);
  EXPECT_EQ(code, 8);
  EXPECT_EQ(Pixel(CellLeft(1) + 7, CellTop(1) + 7), 15);  // light grey with a white centre
  EXPECT_EQ(Pixel(CellLeft(2) + 7, CellTop(1) + 7), 7);   // then dark grey, light grey centre
  EXPECT_EQ(Pixel(CellLeft(2), CellTop(1) + 7), 8);
}

TEST_F(CellRendererTest, CellGeometryAndEmptyCells) {
  board::DrawCell(1, 1, 4);
  EXPECT_EQ(Pixel(237, 94), 12);  // the corner's diagonal
  EXPECT_EQ(Pixel(237, 100), 4);
  // The cell covers columns 237 to 250, so 236 and 251 are the nearest pixels outside it.
  EXPECT_EQ(Pixel(236, 100), 0);
  EXPECT_EQ(Pixel(251, 100), 0);
  board::DrawCell(12, 23, 2);
  // Cells are 14 pixels apart: column 12 starts at 237 + 11 * 14 = 391 and row 23 at 94 + 22 * 14
  // = 402, so this is the bottom right corner pixel, 13 further each way.
  EXPECT_EQ(Pixel(404, 415), 10);
  board::DrawCell(1, 1, 0);
  for (int y = 94; y <= 107; ++y)
    for (int x = 237; x <= 250; ++x) ASSERT_EQ(Pixel(x, y), 0);
}

TEST_F(CellRendererTest, RowsAtTheTopAndAboveDrawNothing) {
  // An unchanged version shows that neither call drew, without comparing pixels.
  const uint64_t version = platform::GetScreen().version;
  int16_t code = 12;
  board::DrawCell(5, 0, code);
  board::DrawCell(5, -1, 44);
  EXPECT_EQ(platform::GetScreen().version, version);
  EXPECT_EQ(code, 4);  // still normalised
}

TEST_F(CellRendererTest, ExplosionKeepsTheOldPictureUnderItsClearPixelsAcidDoesNot) {
  const int left = CellLeft(4), top = CellTop(6);
  board::DrawCell(4, 6, 5);
  board::DrawCell(4, 6, board::cell::kExplosion);
  for (int i = 1; i <= 14; ++i) {
    for (int j = 1; j <= 14; ++j) {
      // The images count from 1, column first and then row, hence the - 1 on both axes. A value of
      // 0 is a clear pixel and is skipped here.
      const int16_t v = data::ExplosionImage(j, i);
      if (v > 0) {
        ASSERT_EQ(Pixel(left + j - 1, top + i - 1), v);
      }
    }
  }
  // Image column 2, row 1 is known to be clear and falls on left + 1, top, where the block's
  // border has colour 5.
  EXPECT_EQ(data::ExplosionImage(2, 1), 0);
  EXPECT_EQ(Pixel(left + 1, top), 5);  // the block shows through
  board::DrawCell(4, 6, board::cell::kAcidDrop);
  // Zeros are compared too, since the acid drop overwrites the whole cell, the explosion's remains
  // included.
  for (int i = 1; i <= 14; ++i)
    for (int j = 1; j <= 14; ++j)
      ASSERT_EQ(Pixel(left + j - 1, top + i - 1), data::AcidDropImage(j, i));
}

TEST_F(CellRendererTest, SoldierPosesAndTheParachuteAboveHim) {
  board::Soldier = {4, 6, 1, 1, 0, 0.0f};
  const int left = CellLeft(4), top = CellTop(6);
  board::DrawCell(4, 6, board::cell::kSoldier);
  EXPECT_EQ(Pixel(left + 5, top), data::SoldierImage(1, 6, 1));
  EXPECT_EQ(Pixel(left + 7, top - 7), 0);  // no parachute in pose 1

  board::Soldier.pose = 2;
  board::DrawCell(4, 6, board::cell::kSoldier);
  for (int i = 1; i <= 14; ++i) {
    for (int j = 1; j <= 14; ++j) {
      if (data::ParachuteImage(j, i) > 0) {
        // The parachute lies in the cell above: i = 1 falls on top - 14 and i = 14 on top - 1.
        // Drawing the soldier at row 6 thus also paints row 5.
        ASSERT_EQ(Pixel(left + j - 1, top + i - 15), data::ParachuteImage(j, i));
      }
      if (data::SoldierImage(2, j, i) > 0) {
        ASSERT_EQ(Pixel(left + j - 1, top + i - 1), data::SoldierImage(2, j, i));
      }
    }
  }

  // A stone above him, or row 1: no parachute.
  platform::SetMode(platform::Mode::Mode320x200);
  // Going to another mode and back gives a blank picture; the parachute drawn before would
  // otherwise still be in the cell checked below.
  platform::SetMode(platform::Mode::Mode640x480);
  board::Playfield(4, 5) = 1;
  board::DrawCell(4, 6, board::cell::kSoldier);
  for (int y = CellTop(5); y <= CellBottom(5); ++y)
    for (int x = left; x <= left + 13; ++x) ASSERT_EQ(Pixel(x, y), 0);
  // The pose is still 2, so only the row keeps the parachute away; it would land in row 0, above
  // the field.
  board::Soldier.row = 1;
  board::DrawCell(4, 1, board::cell::kSoldier);
  for (int y = CellTop(0); y <= CellBottom(0); ++y)
    for (int x = left; x <= left + 13; ++x) ASSERT_EQ(Pixel(x, y), 0);
}

TEST_F(CellRendererTest, BombIsARedBallWithABlackOutlineAndAFuse) {
  const int left = CellLeft(7), top = CellTop(3), bottom = top + 13;
  int16_t code = board::cell::kBomb;
  board::DrawCell(7, 3, code);
  EXPECT_EQ(code, 20);
  EXPECT_EQ(Pixel(left + 7, top + 7), 4);   // filled body
  EXPECT_EQ(Pixel(left + 7, bottom), 8);    // the bottom of the lower half circle
  EXPECT_EQ(Pixel(left + 2, top + 6), 8);   // the left side
  EXPECT_EQ(Pixel(left + 12, top + 6), 8);  // the right side
  EXPECT_EQ(Pixel(left + 5, top + 4), 8);   // the top of the body
  EXPECT_EQ(Pixel(left + 7, top + 1), 8);   // the fuse
  EXPECT_EQ(Pixel(left + 4, top), 8);       // the line across the top
  EXPECT_EQ(Pixel(left, top + 7), 0);       // nothing outside is touched
  // The highlight's exact shape is left open: some light red in the lower right quarter is enough.
  int highlight = 0;
  for (int y = top + 7; y <= bottom; ++y)
    for (int x = left + 7; x <= left + 13; ++x) highlight += Pixel(x, y) == 12;
  EXPECT_GT(highlight, 0);
}

TEST_F(CellRendererTest, DrawPieceRecordsTheNormalisedCodeOfEveryCell) {
  SetPiece({{7, 2}, {7, 1}, {6, 2}, {8, 2}});
  int16_t colour = 15;
  board::DrawPiece(colour);
  // One variable runs through all cells in the piece's order: the first turns 15 into 7, the
  // second turns that 7 into 8, and 8 then stays. So only the first cell is recorded as 7.
  EXPECT_EQ(colour, 8);
  EXPECT_EQ(board::ColourField(7, 2), 7);
  EXPECT_EQ(board::ColourField(7, 1), 8);
  EXPECT_EQ(board::ColourField(6, 2), 8);
  EXPECT_EQ(board::ColourField(8, 2), 8);
  // Colour 0 erases the piece, and the field records the 0 as well.
  board::DrawPiece(0);
  EXPECT_EQ(board::ColourField(7, 2), 0);
  EXPECT_EQ(Pixel(CellLeft(7) + 7, CellTop(2) + 7), 0);
  EXPECT_EQ(board::Playfield(7, 2), 0);  // drawing never touches the stones
}

}  // namespace
