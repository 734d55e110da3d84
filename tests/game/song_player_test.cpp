// The background song player: reading the table, line refills, song changes, music keys.
#include "game/song_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/settings.h"
#include "data/builtin_data.h"
#include "game/game_loop.h"
#include "machine/clock.h"
#include "machine/introspection.h"
#include "machine/random.h"
#include "machine/system.h"
#include "music/music_string.h"
#include "music/song_state.h"
#include "music/tone_generator.h"
#include "support/music_fixture.h"

namespace {

using game::SongTable;
using music::SongPlayer;
using music::ToneEntry;
using testing_support::SoundSegments;

// Puts the data reader where the image loaders leave it: at the first song line.
void SkipImageData() {
  // The rewind makes the result independent of how far an earlier test has read.
  data::RestoreData();
  for (int i = 0; i < data::kImageItemCount; ++i) data::NextDataItem();
}

// Repeats the draw that picks a game's first song: a random number from 0 up to but not including
// 1 becomes 1, 2 or 3, so 0.5 gives 2. It uses up one number of the sequence.
int FirstDraw() {
  return static_cast<int>(std::floor(platform::Random() * 3.0)) + 1;
}

// Gives each test a song table that has been read, an empty queue and music events switched off. A
// test then starts a song and moves the simulated clock on; when a line runs low a refill event
// becomes pending, and its handler queues the next line at a safe point. SongPlayer, SongTable and
// the tone queue are globals shared with the code under test.
class SongPlayerTest : public music_test::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    // The run's first game reads the table (silently here); the tests play later games.
    SkipImageData();
    // Zero makes StartGameMusic read the table, and the music-off flag keeps it from queueing
    // notes. It still turns the events on, so they are switched off again below.
    board::option[board::kFirstPassDone] = 0;
    music::MusicOffFlag = true;
    game::StartGameMusic();
    board::option[board::kFirstPassDone] = 1;
    music::MusicOffFlag = false;
    music::SetMusicEvents(music::MusicEvents::Off);
  }
  void TearDown() override {
    // The option is global and would otherwise make the next user of StartGameMusic skip reading
    // the table.
    board::option[board::kFirstPassDone] = 0;
    MusicTest::TearDown();
  }

  // Starts a game whose first draw is `song`.
  void StartWithSong(int song) {
    // Tries the seeds 1, 2, 3 and so on until one draws the wanted song. The song must be 1 to 3,
    // or the search never ends.
    for (uint32_t s = 1;; ++s) {
      platform::SetRandomState(s);
      if (FirstDraw() == song) {
        // The trial draw moved the generator on, so the seed is set again for StartGameMusic to
        // draw the same number.
        platform::SetRandomState(s);
        break;
      }
    }
    game::StartGameMusic();
    ASSERT_EQ(SongPlayer.song, song);
  }

  // Runs until the refill event is pending, returning the entries still queued just before
  // the handler runs; then lets it run.
  std::vector<ToneEntry> RunToRefill() {
    // Only the clock advances here, so the event becomes pending without being handled. The limit
    // turns a missing event into a failed check instead of an endless loop.
    for (int i = 0; i < 20000 && !music::EventPending(); ++i) backend_.AdvanceTicks(1);
    EXPECT_TRUE(music::EventPending());
    std::vector<ToneEntry> before = music::QueuedEntries();
    platform::SafePoint();
    return before;
  }

  void RunUntilSilent() {
    for (int i = 0; i < 20000 && music::GeneratorRunning(); ++i) RunTicks(1);
    ASSERT_FALSE(music::GeneratorRunning());
  }
};

TEST_F(SongPlayerTest, FirstGameReadsTheTableLaterGamesDoNot) {
  SkipImageData();
  board::option[board::kFirstPassDone] = 0;
  game::StartGameMusic();
  // Each of the three songs is followed by an end marker. The reader passes those 3 items too, but
  // the counts leave them out.
  EXPECT_EQ(data::DataPosition(), data::kImageItemCount + 13 + 11 + 10 + 3);
  EXPECT_EQ(SongTable.count[1], 13);
  EXPECT_EQ(SongTable.count[2], 11);
  EXPECT_EQ(SongTable.count[3], 10);
  EXPECT_EQ(SongTable.line[1][1], data::kSongItems[0]);
  EXPECT_EQ(SongTable.line[14][1], "MUSIKENDE");
  EXPECT_EQ(SongTable.line[1][3], data::kSongItems[13 + 1 + 11 + 1]);
  // Song 1 takes items 0 to 13 and song 2 items 14 to 25, each with its marker, so song 3 starts
  // at item 26.
  EXPECT_EQ(SongPlayer.line, 1);
  EXPECT_GT(music::QueuedNotes(), 0);
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::On);

  music::StopAndClear();
  board::option[board::kFirstPassDone] = 1;
  const int position = data::DataPosition();
  game::StartGameMusic();
  EXPECT_EQ(data::DataPosition(), position);
  EXPECT_EQ(SongTable.count[2], 11);
  EXPECT_GT(music::QueuedNotes(), 0);
  EXPECT_TRUE(music_test::Failures().empty());
}

TEST_F(SongPlayerTest, SelectedSongFollowsTheCurrentLineWithoutARest) {
  struct Case {
    int playing, chosen;
  };
  for (const Case c : {Case{1, 2}, Case{3, 3}, Case{2, 1}}) {
    music::StopAndClear();
    StartWithSong(c.playing);
    // The next line is parsed from the state the current one leaves behind, since settings such as
    // the tempo carry over between lines.
    const music::MusicState after_line = music::CurrentMusicState();
    game::SelectSong(c.chosen);
    EXPECT_EQ(SongPlayer.line, 0);
    const std::vector<ToneEntry> left = RunToRefill();
    EXPECT_LE(left.size(), 1u);  // at most the gap of the line's last note
    auto next = music::ParseMusicString("mb" + SongTable.line[1][c.chosen], after_line);
    ASSERT_TRUE(next.has_value());
    std::vector<ToneEntry> expected = left;
    expected.insert(expected.end(), next->entries.begin(), next->entries.end());
    // Comparing the whole queue would reveal a rest slipped in between the two songs.
    EXPECT_EQ(music::QueuedEntries(), expected) << c.playing << " -> " << c.chosen;
    EXPECT_EQ(SongPlayer.song, c.chosen);
    EXPECT_EQ(SongPlayer.line, 1);
  }
}

TEST_F(SongPlayerTest, SongEndRestsAWholeNoteAtTheOldTempo) {
  StartWithSong(1);
  music::StopAndClear();
  SongPlayer.line = 12;
  game::NextSongLine();  // the last line, "l8n42l8n38l4n43" at tempo 240
  ASSERT_EQ(SongPlayer.line, 13);
  // The last line takes 73 + 73 + 148 ticks and the rest 600; the other 300 run into the next
  // song, so that its first note is recorded.
  RunTicks(73 + 73 + 148 + 600 + 300);
  EXPECT_NE(SongPlayer.song, 1);
  EXPECT_EQ(SongPlayer.previousSong, 1);
  EXPECT_EQ(music::CurrentMusicState().tempo, SongPlayer.song == 2 ? 110 : 220);

  const auto segments = SoundSegments(backend_.samples_);
  ASSERT_GE(segments.size(), 4u);
  EXPECT_NEAR(TicksOf(segments[2].Length()), 130.0, 1.0);  // the quarter note n43
  // Its 18-tick gap and the 600-tick whole rest at tempo 240.
  EXPECT_NEAR(TicksOf(segments[3].begin - segments[2].end), 618.0, 1.0);
}

TEST_F(SongPlayerTest, NextSongAlwaysDiffers) {
  bool seen[4][4] = {};
  for (uint32_t seed = 1; seed <= 90; ++seed) {
    platform::SetRandomState(seed * 7919u);
    const int16_t ended = static_cast<int16_t>(seed % 3 + 1);
    SongPlayer.song = ended;
    // Standing on the last line makes the next call end the song and draw another.
    SongPlayer.line = SongTable.count[ended];
    music::StopAndClear();
    game::NextSongLine();
    ASSERT_NE(SongPlayer.song, ended);
    ASSERT_GE(SongPlayer.song, 1);
    ASSERT_LE(SongPlayer.song, 3);
    EXPECT_EQ(SongPlayer.line, 1);
    EXPECT_EQ(SongPlayer.previousSong, ended);
    seen[ended][SongPlayer.song] = true;
  }
  for (int a = 1; a <= 3; ++a) {
    // All six changes between different songs must turn up within the 90 seeds, and no song may
    // follow itself.
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(seen[a][b], a != b) << a << " -> " << b;
  }
}

TEST_F(SongPlayerTest, MusicKeyTwiceStaysSuspendedUntilPressedAfterTheLine) {
  StartWithSong(2);
  RunTicks(5);
  game::ToggleMusic();
  // The first press suspends the events. The second does not resume them while the line is still
  // playing.
  game::ToggleMusic();
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::Suspended);
  RunUntilSilent();
  EXPECT_EQ(SongPlayer.line, 1);  // nothing was refilled
  // A suspended event stays pending, so the press after the line lets it run at the next safe
  // point.
  EXPECT_TRUE(music::EventPending());

  game::ToggleMusic();
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::On);
  platform::SafePoint();
  EXPECT_EQ(SongPlayer.line, 2);
  EXPECT_GT(music::QueuedNotes(), 0);
}

TEST_F(SongPlayerTest, GameEndLetsTheLinePlayOutAndQueuesNoMore) {
  StartWithSong(3);
  RunTicks(5);
  music::SetMusicEvents(music::MusicEvents::Off);
  RunUntilSilent();
  EXPECT_EQ(SongPlayer.line, 1);
  // Unlike suspending, switching the events off leaves none pending, so nothing could be refilled
  // later.
  EXPECT_FALSE(music::EventPending());
}

TEST_F(SongPlayerTest, MusicOffGameStaysSilentWhateverKeys) {
  music::MusicOffFlag = true;
  game::StartGameMusic();
  EXPECT_EQ(music::QueuedEntryCount(), 0);
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::On);
  game::ToggleMusic();
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::On);
  game::SelectSong(2);
  EXPECT_EQ(SongPlayer.song, 2);
  EXPECT_EQ(SongPlayer.line, 0);
  // There is no song 7, so the earlier choice stands.
  game::SelectSong(7);
  EXPECT_EQ(SongPlayer.song, 2);
  RunTicks(3000);
  EXPECT_EQ(music::QueuedEntryCount(), 0);
  EXPECT_TRUE(SoundSegments(backend_.samples_).empty());
}

TEST_F(SongPlayerTest, MusicGoesOnWithTheNextLineAfterTheShell) {
  backend_.shell_ok_ = true;
  StartWithSong(1);
  RunTicks(20);
  music::SetMusicEvents(music::MusicEvents::Suspended);
  ASSERT_TRUE(platform::RunShell("c:\\command"));
  EXPECT_EQ(backend_.shells_, 1);
  EXPECT_EQ(music::QueuedNotes(), 0);
  EXPECT_FALSE(music::GeneratorRunning());
  music::SetMusicEvents(music::MusicEvents::On);
  platform::SafePoint();
  EXPECT_EQ(SongPlayer.line, 2);
  EXPECT_GT(music::QueuedNotes(), 0);
}

TEST_F(SongPlayerTest, BenchStateShowsTheMusic) {
  StartWithSong(2);
  const std::string state = platform::StateJson();
  EXPECT_NE(state.find("\"song\":2"), std::string::npos) << state;
  EXPECT_NE(state.find("\"songLine\":1"), std::string::npos) << state;
  EXPECT_NE(state.find("\"tempo\":110"), std::string::npos) << state;
  EXPECT_NE(state.find("\"musicEvents\":\"On\""), std::string::npos) << state;
  EXPECT_NE(state.find("\"articulation\":\"normal\""), std::string::npos) << state;
  // The count is compared with the live queue, which cannot have changed because no ticks run in
  // between.
  EXPECT_NE(state.find("\"queuedNotes\":" + std::to_string(music::QueuedNotes())),
            std::string::npos)
      << state;
}

}  // namespace
