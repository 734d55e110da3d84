// The Acid-O-Meter's gauge and the acid rain.
#include "extras/acid_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "hud/effects.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CountIn;
using hud_testing::Pixel;

constexpr int kUntouched = 6;  // painted under the gauge before each drawing

struct Span {
  int y0, y1, colour;
};

struct GaugeCase {
  int16_t value;
  int16_t fullRedraw;
  int frame;                 // colour of both frames, or kUntouched
  std::vector<Span> inside;  // x 195..222, rows 315..415, plus row 416 (the inner frame's bottom)
};

// Without fullRedraw a landing paints five rows starting at 416 - value: 4 gives 412..416, which
// covers the inner frame's bottom, and 100 gives 316..320. With fullRedraw, 40 gives black down to
// 375 and blue from 376 = 416 - 40. At 100 the frames change from red to green, and 104 draws
// nothing unless fullRedraw is set.
const GaugeCase kGaugeCases[] = {
    {0, 0, 4, {{315, 415, 0}, {416, 416, 4}}},
    {4, 0, 4, {{315, 411, kUntouched}, {412, 416, 1}}},
    {96, 0, 4, {{315, 319, kUntouched}, {320, 324, 1}, {325, 415, kUntouched}, {416, 416, 4}}},
    {100, 0, 2, {{315, 315, kUntouched}, {316, 320, 1}, {321, 415, kUntouched}, {416, 416, 2}}},
    {104, 0, kUntouched, {{315, 416, kUntouched}}},
    {0, 1, 4, {{315, 414, 0}, {415, 416, 1}}},
    {40, 1, 4, {{315, 375, 0}, {376, 415, 1}, {416, 416, 4}}},
    {100, 1, 2, {{315, 415, 1}, {416, 416, 2}}},
    {104, 1, 2, {{315, 415, 1}, {416, 416, 2}}},
};

using AcidMeterTest = hud_testing::ScreenTest;

TEST_F(AcidMeterTest, GaugeDrawsBandFrameAndFullColumnByValueAndRebuild) {
  for (const GaugeCase& c : kGaugeCases) {
    SCOPED_TRACE("value " + std::to_string(c.value) + " fullRedraw " +
                 std::to_string(c.fullRedraw));
    platform::FillBox(185, 305, 232, 425, kUntouched);
    extras::AcidMeter = {c.value, c.fullRedraw};
    extras::DrawAcidMeter();
    for (int x : {193, 194, 223, 224}) EXPECT_EQ(Pixel(x, 360), c.frame) << "x " << x;
    for (int y : {313, 314, 417}) EXPECT_EQ(Pixel(208, y), c.frame) << "y " << y;
    // The bottom of the inner frame is checked at its corner, outside x 195..222, because value 4
    // paints row 416 blue between the sides.
    EXPECT_EQ(Pixel(194, 416), c.frame);
    for (const Span& s : c.inside) {
      EXPECT_EQ(CountIn(195, s.y0, 222, s.y1, s.colour), 28 * (s.y1 - s.y0 + 1))
          << "rows " << s.y0 << ".." << s.y1;
    }
    EXPECT_EQ(CountIn(185, 305, 192, 425, kUntouched), 8 * 121) << "nothing outside the frames";
  }
}

TEST_F(AcidMeterTest, TwentyFiveLandingsFillTheGaugeAndTheNextOnesChangeNothing) {
  // The first drawing blackens the column; then the flag is cleared so that a landing adds just
  // its own band. Neighbouring bands overlap by one row (412..416, then 408..412) and reach up to
  // 316.
  extras::AcidMeter.fullRedraw = 1;
  extras::DrawAcidMeter();
  extras::AcidMeter.fullRedraw = 0;
  for (int landing = 1; landing <= 25; ++landing) {
    extras::AcidMeter.value = static_cast<int16_t>(extras::AcidMeter.value + 4);
    extras::DrawAcidMeter();
  }
  EXPECT_EQ(CountIn(195, 316, 222, 415, 1), 28 * 100);
  EXPECT_EQ(CountIn(195, 315, 222, 315, 0), 28) << "y 315 turns blue only on a rebuild";
  EXPECT_EQ(Pixel(193, 313), 2);
  const std::vector<uint8_t> full = hud_testing::Pixels();
  for (int landing = 26; landing <= 28; ++landing) {
    // One step takes the value from 100 to 104 and the guard then holds it there, where drawing
    // without fullRedraw changes nothing.
    if (extras::AcidMeter.value <= 100) extras::AcidMeter.value += 4;
    extras::DrawAcidMeter();
  }
  EXPECT_EQ(extras::AcidMeter.value, 104);
  EXPECT_EQ(hud_testing::Pixels(), full);
}

// Records, at every wait, in which row each column shows an acid drop (0: none on screen).
class RainWatcher : public testing_support::FakeBackend {
 public:
  using Rows = std::array<int, 13>;
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    Rows rows{};
    for (int c = 1; c <= 12; ++c)
      for (int r = 1; r <= 23; ++r)
        if (ShowsDrop(c, r)) rows[static_cast<size_t>(c)] = r;
    // A frame is kept if it differs from the one before, so several waits within one round count
    // once.
    if (seen.empty() || seen.back() != rows) seen.push_back(rows);
    // Centre of cell (3, 5), taken once, at the first wait; 13 is the light centre of a stone of
    // colour 5.
    if (first_wait_stone < 0) first_wait_stone = Pixel(14 * 3 + 223 + 7, 14 * 5 + 80 + 7);
    if (seen.size() == 4) hud_testing::Shot("acid_rain");
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  static bool ShowsDrop(int column, int row) {
    const int left = 14 * column + 223, top = 14 * row + 80;
    for (int y = 1; y <= 14; ++y)
      for (int x = 1; x <= 14; ++x)
        if (Pixel(left + x - 1, top + y - 1) != data::AcidDropImage(x, y)) return false;
    return true;
  }
  std::vector<Rows> seen;
  int first_wait_stone = -1;
};

class AcidRainTest : public hud_testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetBackend(&watcher_);
  }
  // Fills both grids but draws nothing; RedrawWell has to follow before the stone is on the
  // screen.
  void Stone(int column, int row, int16_t colour) {
    game::Playfield(column, row) = 1;
    game::ColourField(column, row) = colour;
  }
  RainWatcher watcher_;
};

TEST_F(AcidRainTest, EachDropEatsTheHighestStoneOfItsColumn) {
  Stone(1, 23, 3);  // only row 23: its stone goes
  // Column 2 stays empty: its drop falls to row 23 and eats nothing.
  for (int r : {5, 6, 20, 21, 22, 23}) Stone(3, r, 5);
  Stone(4, 1, 6);  // the highest possible stone
  Stone(4, 23, 6);
  Stone(5, 22, 4);
  Stone(5, 23, 4);
  hud::RedrawWell();
  extras::AcidMeter.value = 104;

  // Where the drops start, and so the rounds each column needs.
  const std::array<int, 13> target = {0, 23, 23, 5, 1, 22, 23, 23, 23, 23, 23, 23, 23};
  // The same seed is set again before AcidRain, so these twelve draws foretell its starting rows,
  // -3 to -1: a draw of 0.5 gives 1.5, cut to 1, hence row -2.
  platform::SetRandomState(2024);
  std::array<int, 13> start{};
  for (int c = 1; c <= 12; ++c) start[c] = -3 + static_cast<int>(platform::Random() * 3.0);
  std::vector<RainWatcher::Rows> expected;
  // Works out the frames the watcher should see, merging equal neighbours just as it does. If
  // column 4 starts at -2, its drop shows in round 3 at row 1 and not afterwards.
  for (int round = 1;; ++round) {
    RainWatcher::Rows rows{};
    bool all_arrived = true;
    for (int c = 1; c <= 12; ++c) {
      // A drop shows only in the round it moves into a row; once arrived it is gone.
      const int row = start[c] + round;
      rows[static_cast<size_t>(c)] = row >= 1 && row <= target[c] ? row : 0;
      all_arrived = all_arrived && row >= target[c];
    }
    if (expected.empty() || expected.back() != rows) expected.push_back(rows);
    if (all_arrived) break;
  }
  int rounds = 0;
  for (int c = 1; c <= 12; ++c) rounds = std::max(rounds, target[c] - start[c]);

  platform::SetRandomState(2024);
  extras::AcidRain();

  EXPECT_EQ(watcher_.seen, expected) << "one row per round, each drop stopping at its target";
  // A round must last at least 150 ms and at most 4 x 54,925,401 ns, about 220 ms. The drop with
  // the longest way sets the number of rounds, 26 at most (from -3 to 23).
  EXPECT_GE(watcher_.now_ns_, static_cast<uint64_t>(rounds * 150'000'000LL));
  EXPECT_LE(watcher_.now_ns_, static_cast<uint64_t>(rounds * 4 * 54'925'401LL));
  EXPECT_EQ(watcher_.first_wait_stone, 13) << "the eaten stone shows until its drop arrives";

  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(game::Playfield(1, r), 0) << r;
    EXPECT_EQ(game::Playfield(2, r), 0) << r;
  }
  EXPECT_EQ(game::Playfield(3, 5), 0);
  EXPECT_EQ(game::ColourField(3, 5), 0);
  for (int r : {6, 20, 21, 22, 23}) EXPECT_EQ(game::Playfield(3, r), 1) << r;
  EXPECT_EQ(game::Playfield(4, 1), 0);
  EXPECT_EQ(game::Playfield(4, 23), 1);
  EXPECT_EQ(game::Playfield(5, 22), 0);
  EXPECT_EQ(game::Playfield(5, 23), 1);
  EXPECT_EQ(game::ColourField(1, 23), 0);

  // The well shows what is left, and the gauge is empty in its red frame.
  EXPECT_EQ(CountIn(237, 402, 250, 415, 0), 14 * 14) << "cell (1, 23) is black";
  EXPECT_EQ(Pixel(14 * 3 + 223 + 7, 14 * 6 + 80 + 7), 13) << "cell (3, 6) keeps its stone";
  // 10 is the light green in the drop picture and the centre of stones of colour 2; none of those
  // were placed, so a 10 here would be a leftover drop.
  EXPECT_EQ(CountIn(237, 94, 404, 415, 10), 0) << "no drop left on the screen";
  EXPECT_EQ(extras::AcidMeter.value, 0);
  EXPECT_EQ(Pixel(193, 313), 4);
  EXPECT_EQ(CountIn(195, 315, 222, 415, 0), 28 * 101);
}

}  // namespace

TEST_F(AcidRainTest, ADropPassingTheSoldierKillsHimButOneStoppedAboveHimDoesNot) {
  // The drop falls to the highest stone of the column and kills a soldier whose cell it crosses:
  // with stones from row 20 down it passes row 19, but a stone at row 10 stops it above row 15.
  const struct {
    const char* name;
    std::vector<int> stone_rows;  // of column 3
    int soldier_row;
    bool killed;
  } cases[] = {
      {"on top of the highest stone", {20, 21, 22, 23}, 19, true},
      {"on the floor of an empty column", {}, 23, true},
      {"under an overhang", {10, 16, 17, 18, 19, 20, 21, 22, 23}, 15, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the set-up again for each case, since the body count and points are expected as totals
    // starting from 0.
    SetUp();
    for (int r : c.stone_rows) Stone(3, r, 5);
    hud::RedrawWell();
    extras::AcidMeter.value = 100;
    extras::Soldier = {3, static_cast<int16_t>(c.soldier_row), 1, 0, 0, 0.0f};
    extras::AcidRain();
    EXPECT_EQ(hud::ScoreBoard.bodyCount, c.killed ? 1 : 0);
    EXPECT_EQ(hud::ScoreBoard.points, c.killed ? 2 : 0);
    EXPECT_EQ(extras::Soldier.column, c.killed ? 8 : 3);
    EXPECT_EQ(extras::Soldier.row, c.killed ? 1 : c.soldier_row);
    if (!c.stone_rows.empty()) {
      EXPECT_EQ(game::Playfield(3, c.stone_rows.front()), 0);
    }
  }
}
