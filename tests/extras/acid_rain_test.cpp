// The acid rain.
#include "extras/acid_rain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "board/acid_meter.h"
#include "board/hooks.h"
#include "board/score_board.h"
#include "extras/army_scene.h"
#include "hud/effects.h"
#include "hud/screen_support.h"

namespace {

using hud_testing::CountIn;
using hud_testing::Pixel;

// Records, at every wait, in which row each column shows an acid drop (0: none on screen).
class RainWatcher : public testing_support::FakeBackend {
 public:
  using Rows = std::array<int, 13>;
  // Samples the screen before the clock moves on. Only a frame that differs from the last one is
  // stored, so several waits within one round leave one entry.
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    Rows rows{};
    for (int c = 1; c <= 12; ++c)
      for (int r = 1; r <= 23; ++r)
        if (ShowsDrop(c, r)) rows[static_cast<size_t>(c)] = r;
    if (seen.empty() || seen.back() != rows) seen.push_back(rows);
    // Taken at the first wait only, while no drop has reached row 1 yet. The pixel is the middle
    // of cell (3, 5), x = 272 and y = 157. A block of colour 5 has centre 5 + 8 = 13 there.
    if (first_wait_stone < 0) first_wait_stone = Pixel(14 * 3 + 223 + 7, 14 * 5 + 80 + 7);
    if (seen.size() == 4) hud_testing::Shot("acid_rain");
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  // All 196 pixels must match, so a half-drawn drop does not count. Column 1 starts at x = 14 +
  // 223 = 237 and row 23 at y = 322 + 80 = 402.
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
    extras::InstallArmyHandlers();
  }
  void TearDown() override {
    // The handlers are global, so they are taken out again before another fixture draws cells.
    board::SetArmyHandlers(nullptr, nullptr);
    ScreenTest::TearDown();
  }
  // Writes the two grids only. Nothing appears on the screen until RedrawWell.
  void Stone(int column, int row, int16_t colour) {
    board::Playfield(column, row) = 1;
    board::ColourField(column, row) = colour;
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
  board::AcidMeter.value = 104;

  // Where the drops start, and so the rounds each column needs.
  const std::array<int, 13> target = {0, 23, 23, 5, 1, 22, 23, 23, 23, 23, 23, 23, 23};
  // The same seed is set again before AcidRain, so its drops start where this loop says. That
  // holds as long as AcidRain first draws one number for each column, from 1 to 12. The starts lie
  // from -3 to -1, so round 1 shows no drop at all.
  platform::SetRandomState(2024);
  std::array<int, 13> start{};
  for (int c = 1; c <= 12; ++c) start[c] = -3 + static_cast<int>(platform::Random() * 3.0);
  std::vector<RainWatcher::Rows> expected;
  // Plays the rain without a screen. With start -2 and target 5, a drop shows in rows 1 to 5
  // during rounds 3 to 7 and is gone from round 8.
  for (int round = 1;; ++round) {
    RainWatcher::Rows rows{};
    bool all_arrived = true;
    for (int c = 1; c <= 12; ++c) {
      // A drop shows only in the round it moves into a row; once arrived it is gone.
      const int row = start[c] + round;
      rows[static_cast<size_t>(c)] = row >= 1 && row <= target[c] ? row : 0;
      all_arrived = all_arrived && row >= target[c];
    }
    // Merges equal frames just as the watcher does. The list ends with the frame in which the last
    // drop reaches its target, so AcidRain must not wait once more on a cleared well.
    if (expected.empty() || expected.back() != rows) expected.push_back(rows);
    if (all_arrived) break;
  }
  int rounds = 0;
  // The longest way decides: from -3 to row 23 takes 26 rounds.
  for (int c = 1; c <= 12; ++c) rounds = std::max(rounds, target[c] - start[c]);

  platform::SetRandomState(2024);
  extras::AcidRain();

  EXPECT_EQ(watcher_.seen, expected) << "one row per round, each drop stopping at its target";
  // A round lasts at least 150 ms and at most four clock ticks, about 220 ms. For 26 rounds that
  // gives 3.9 s to about 5.7 s.
  EXPECT_GE(watcher_.now_ns_, static_cast<uint64_t>(rounds * 150'000'000LL));
  EXPECT_LE(watcher_.now_ns_, static_cast<uint64_t>(rounds * 4 * 54'925'401LL));
  EXPECT_EQ(watcher_.first_wait_stone, 13) << "the eaten stone shows until its drop arrives";

  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(board::Playfield(1, r), 0) << r;
    EXPECT_EQ(board::Playfield(2, r), 0) << r;
  }
  EXPECT_EQ(board::Playfield(3, 5), 0);
  EXPECT_EQ(board::ColourField(3, 5), 0);
  // The stones under the eaten one keep their rows; nothing moves up or down.
  for (int r : {6, 20, 21, 22, 23}) EXPECT_EQ(board::Playfield(3, r), 1) << r;
  EXPECT_EQ(board::Playfield(4, 1), 0);
  EXPECT_EQ(board::Playfield(4, 23), 1);
  EXPECT_EQ(board::Playfield(5, 22), 0);
  EXPECT_EQ(board::Playfield(5, 23), 1);
  EXPECT_EQ(board::ColourField(1, 23), 0);

  // The well shows what is left, and the gauge is empty in its red frame.
  EXPECT_EQ(CountIn(237, 402, 250, 415, 0), 14 * 14) << "cell (1, 23) is black";
  EXPECT_EQ(Pixel(14 * 3 + 223 + 7, 14 * 6 + 80 + 7), 13) << "cell (3, 6) keeps its stone";
  EXPECT_EQ(CountIn(237, 94, 404, 415, 10), 0) << "no drop left on the screen";
  EXPECT_EQ(board::AcidMeter.value, 0);
  EXPECT_EQ(Pixel(193, 313), 4);
  EXPECT_EQ(CountIn(195, 315, 222, 415, 0), 28 * 101);
}

}  // namespace

// What counts is whether his row lies on the drop's way. Above stones from row 20 the drop passes
// row 19. Under the overhang it ends at row 10 and never reaches him in row 15.
TEST_F(AcidRainTest, ADropPassingTheSoldierKillsHimButOneStoppedAboveHimDoesNot) {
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
    // Starts each case from a fresh well and score.
    SetUp();
    for (int r : c.stone_rows) Stone(3, r, 5);
    hud::RedrawWell();
    board::AcidMeter.value = 100;
    board::Soldier = {3, static_cast<int16_t>(c.soldier_row), 1, 0, 0, 0.0f};
    extras::AcidRain();
    // A kill counts one body and 2 points, and the next soldier appears in row 1 five columns
    // away: 3 + 5 = 8.
    EXPECT_EQ(board::ScoreBoard.bodyCount, c.killed ? 1 : 0);
    EXPECT_EQ(board::ScoreBoard.points, c.killed ? 2 : 0);
    EXPECT_EQ(board::Soldier.column, c.killed ? 8 : 3);
    EXPECT_EQ(board::Soldier.row, c.killed ? 1 : c.soldier_row);
    // An empty list has no front element to ask for.
    if (!c.stone_rows.empty()) {
      EXPECT_EQ(board::Playfield(3, c.stone_rows.front()), 0);
    }
  }
}
