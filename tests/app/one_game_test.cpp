// One game's start and result words: what a game starts from survives the trip, and only the
// words the program writes are taken.
#include "app/one_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "board/army.h"
#include "board/settings.h"
#include "machine/random.h"
#include "music/music_string.h"
#include "music/song_state.h"

namespace {

TEST(OneGame, TheStartWordsPutAFreshProgramWhereTheGameStarted) {
  int16_t options[5];
  std::copy(std::begin(board::option), std::end(board::option), options);
  board::option[board::kFirstPassDone] = 1;
  board::option[board::kArmy] = board::kOff;
  music::SongPlayer = {2, 5, 3};
  board::Soldier.parachute = 1;
  platform::SetRandomState(123456);
  music::CurrentMusicState().tempo = 200;
  music::CurrentMusicState().articulation = music::Articulation::Staccato;
  const std::vector<std::string> words = app::GameStartWords();

  board::option[board::kFirstPassDone] = 0;
  board::option[board::kArmy] = board::kOn;
  music::SongPlayer = {};
  board::Soldier.parachute = 0;
  platform::SetRandomState(1);
  music::ResetMusicState();
  std::string why;
  ASSERT_TRUE(app::ApplyGameStartWords(words, &why)) << why;
  EXPECT_EQ(board::option[board::kFirstPassDone], 1);
  EXPECT_EQ(board::option[board::kArmy], board::kOff);
  EXPECT_EQ(music::SongPlayer.line, 5);
  EXPECT_EQ(board::Soldier.parachute, 1);
  EXPECT_EQ(platform::RandomState(), 123456u);
  EXPECT_EQ(music::CurrentMusicState().tempo, 200);
  EXPECT_EQ(music::CurrentMusicState().articulation, music::Articulation::Staccato);
  EXPECT_EQ(app::GameStartWords(), words);
  music::ResetMusicState();
  music::SongPlayer = {};
  std::copy(std::begin(options), std::end(options), board::option);
  board::Soldier.parachute = 0;

  // A word out of what a real game starts from, or one word too few, is refused whole.
  for (size_t i : {size_t{0}, size_t{2}, size_t{13}}) {
    std::vector<std::string> bad = words;
    bad[i] = "999999999";
    EXPECT_FALSE(app::ValidGameStartWords(bad, &why)) << i;
  }
  EXPECT_FALSE(app::ValidGameStartWords({words.begin(), words.end() - 1}, &why));
}

TEST(OneGame, ResultWordsAreReadOnlyInTheirWrittenForm) {
  app::GameResult result;
  ASSERT_TRUE(app::ParseGameResultWords({"150", "3", "1", "-2", "4", ":414e4e41"}, result));
  EXPECT_EQ(result.points, 150);
  EXPECT_EQ(result.bodyCount, -2);
  EXPECT_EQ(result.row, 4);
  EXPECT_EQ(result.name, "ANNA");
  ASSERT_TRUE(app::ParseGameResultWords({"0", "0", "0", "0", "0", "-"}, result));
  EXPECT_EQ(result.name, "");
  const std::vector<std::vector<std::string>> refused = {
      {"150", "3", "1", "0", "4"},                               // a word missing
      {"40000", "0", "0", "0", "1", "-"},                        // more than the score holds
      {"1", "0", "0", "0", "11", "-"},                           // no such row
      {"1", "0", "0", "0", "1", ":4"},                           // half a byte
      {"1", "0", "0", "0", "1", ":41414141414141414141414141"},  // 13 characters
  };
  for (const auto& words : refused) EXPECT_FALSE(app::ParseGameResultWords(words, result));
}

}  // namespace
