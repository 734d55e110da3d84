// Turtle strings: moves, pen-up, colours, continuity with the graphics cursor, and failures.
#include <gtest/gtest.h>

#include <string>

#include "machine/display.h"
#include "machine/failure.h"
#include "support/display_helpers.h"

namespace {

using platform::Mode;
using platform::Pt;

using testing_support::CountColour;
using testing_support::FreshMode;

bool SameCursor(Pt a, Pt b) {
  return a.x == b.x && a.y == b.y;
}

// Each test starts on a fresh 640x480 screen with no failures counted and draws in colour 15 until
// a string or line changes it.
class TurtleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    failures = 0;
    platform::SetFailureSink([](std::string_view, std::string_view) { ++failures; });
    FreshMode(Mode::Mode640x480);
  }
  static inline int failures = 0;
};

TEST_F(TurtleTest, PenUpMoveThenUp) {
  EXPECT_TRUE(platform::DrawTurtle("BM20,80 U40"));
  EXPECT_EQ(CountColour(15), 41);
  for (int y = 40; y <= 80; ++y) EXPECT_EQ(platform::GetPixel(20, y), 15);
  EXPECT_TRUE(SameCursor(platform::GraphicsCursor(), Pt{20, 40}));
}

TEST_F(TurtleTest, DiagonalMoveCoversNPlusOnePixels) {
  platform::DrawTurtle("BM100,100");
  platform::DrawTurtle("F15");
  EXPECT_EQ(CountColour(15), 16);
  for (int i = 0; i <= 15; ++i) EXPECT_EQ(platform::GetPixel(100 + i, 100 + i), 15);
}

// A letter without a number moves one step. M with signed numbers moves by that much, so +3,-4
// from 50, 50 ends at 53, 46; without signs it goes to the point itself.
TEST_F(TurtleTest, EveryDirection) {
  struct Case {
    const char* move;
    Pt end;
  };
  const Case cases[] = {
      {"U5", {50, 45}}, {"D5", {50, 55}},     {"L5", {45, 50}}, {"R5", {55, 50}},
      {"E5", {55, 45}}, {"F5", {55, 55}},     {"G5", {45, 55}}, {"H5", {45, 45}},
      {"r", {51, 50}},  {"M+3,-4", {53, 46}}, {"M7,9", {7, 9}},
  };
  for (const auto& c : cases) {
    FreshMode(Mode::Mode640x480);
    platform::DrawTurtle("BM50,50");
    EXPECT_TRUE(platform::DrawTurtle(c.move)) << c.move;
    EXPECT_TRUE(SameCursor(platform::GraphicsCursor(), c.end)) << c.move;
    EXPECT_EQ(platform::GetPixel(50, 50), 15) << c.move;
    EXPECT_EQ(platform::GetPixel(c.end.x, c.end.y), 15) << c.move;
  }
}

TEST_F(TurtleTest, BlanksAreIgnored) {
  platform::DrawTurtle("BM10,10 R20");
  const auto first = platform::GetScreen().pixels;
  FreshMode(Mode::Mode640x480);
  platform::DrawTurtle(" b m 10 , 10 r\t20 ");
  EXPECT_EQ(platform::GetScreen().pixels, first);
  // Two empty screens would be equal too, so the count proves that something was drawn: R20 covers
  // its start and 20 more pixels.
  EXPECT_EQ(CountColour(15), 21);
}

TEST_F(TurtleTest, ColourCommandAloneSetsTheColourForLaterStrings) {
  platform::DrawTurtle("BM10,10");
  const uint64_t version = platform::GetScreen().version;
  EXPECT_TRUE(platform::DrawTurtle("C4"));
  // Setting a colour draws nothing, so the screen version must not move.
  EXPECT_EQ(platform::GetScreen().version, version);
  EXPECT_EQ(platform::DrawingColour(), 4);
  platform::DrawTurtle("R3");
  EXPECT_EQ(CountColour(4), 4);

  platform::DrawLine(0, 100, 5, 100, 9);  // a string without colour draws in the line's colour
  platform::DrawTurtle("D2");
  EXPECT_EQ(platform::GetPixel(5, 102), 9);

  platform::DrawTurtle("C20R1");  // above 15 becomes 15
  EXPECT_EQ(platform::DrawingColour(), 15);
  platform::DrawTurtle("C");  // no number counts as 1
  EXPECT_EQ(platform::DrawingColour(), 1);

  FreshMode(Mode::Mode320x200);
  // The 15 limit does not apply in this mode; 300 keeps its low byte, 300 - 256 = 44.
  platform::DrawTurtle("C300");  // low 8 bits
  EXPECT_EQ(platform::DrawingColour(), 44);
}

TEST_F(TurtleTest, StringsAndLinesContinueEachOther) {
  platform::DrawTurtle("C3 BM100,200 R10 D10");  // ends at (110, 210)
  // Without a start point the line begins at the graphics cursor, and the offset is added to it:
  // 110 + 20, 210 + 15 gives 130, 225, where the next string goes on.
  platform::DrawLine(std::nullopt, Pt{20, 15}, 3, platform::To::Offset);
  EXPECT_EQ(platform::GetPixel(110, 210), 3);
  EXPECT_EQ(platform::GetPixel(130, 225), 3);
  platform::DrawTurtle("R5");
  for (int x = 130; x <= 135; ++x) EXPECT_EQ(platform::GetPixel(x, 225), 3);
  EXPECT_TRUE(SameCursor(platform::GraphicsCursor(), Pt{135, 225}));
}

TEST_F(TurtleTest, PenUpAppliesToOneMoveOnly) {
  // The first R5 moves from 10 to 15 unseen; the second draws 15 to 20, which is six pixels.
  platform::DrawTurtle("BM10,10 B R5 R5");
  EXPECT_EQ(platform::GetPixel(14, 10), 0);
  EXPECT_EQ(CountColour(15), 6);
  platform::DrawTurtle("BC2 D3");  // a colour command does not use up the prefix
  EXPECT_EQ(CountColour(2), 0);
  EXPECT_TRUE(SameCursor(platform::GraphicsCursor(), Pt{20, 13}));
}

// Commands are carried out as they are read. R5 is already drawn when X stops the string, and the
// second R5 is not reached, so the cursor stays at 15, 10.
TEST_F(TurtleTest, FailuresKeepWhatWasDrawn) {
  EXPECT_FALSE(platform::DrawTurtle("BM10,10 R5 X R5"));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(CountColour(15), 6);
  EXPECT_TRUE(SameCursor(platform::GraphicsCursor(), Pt{15, 10}));

  // M needs both coordinates, so a missing second or first number fails.
  EXPECT_FALSE(platform::DrawTurtle("M5"));
  EXPECT_FALSE(platform::DrawTurtle("M,5"));
  EXPECT_FALSE(platform::DrawTurtle("R123456"));  // five digits at most
  EXPECT_EQ(failures, 4);

  // Turtle strings need a graphics mode; in text mode even a valid one fails.
  platform::SetMode(Mode::ModeText80x25);
  EXPECT_FALSE(platform::DrawTurtle("R5"));
  EXPECT_EQ(failures, 5);
}

}  // namespace
