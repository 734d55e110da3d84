// The music-string language: frequencies, lengths, articulation, lasting settings, rejection.
#include "music/music_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/tone_generator.h"
#include "support/music_fixture.h"

namespace {

using music::EntryKind;
using music::ToneEntry;
using music_test::Failures;

class MusicStringTest : public music_test::MusicTest {};

// Parses without queueing or playing. A refused string fails the test and yields an empty list, so
// the caller's comparison can still run.
std::vector<ToneEntry> Parse(std::string_view text, const music::MusicState& state = {}) {
  auto parsed = music::ParseMusicString(text, state);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? parsed->entries : std::vector<ToneEntry>{};
}

// N34 is 440 Hz and 12 notes make an octave, so N46 is 880. The table pins whole hertz, so a
// change in rounding shows up here. 0 is a rest, and 85 lies past the last note; both give 0.
TEST(NoteFrequency, MatchesTheEqualTemperedTable) {
  const std::vector<std::pair<int, int>> table = {
      {1, 65},   {34, 440},  {84, 7902}, {28, 311},  {31, 370},  {33, 415},  {35, 466}, {36, 494},
      {38, 554}, {40, 622},  {41, 659},  {42, 699},  {43, 740},  {45, 831},  {46, 880}, {47, 932},
      {48, 988}, {49, 1047}, {50, 1109}, {51, 1175}, {52, 1245}, {54, 1397}, {0, 0},    {85, 0}};
  for (const auto& [note, hz] : table) EXPECT_EQ(music::NoteFrequency(note), hz) << "N" << note;
}

// Ticks are units * 3 / 2 with the fraction dropped: 43 gives 64. The cap is the largest 16-bit
// value: 43690 reaches 65535 exactly, and anything above stays there.
TEST(UnitsToTicks, AddsHalfAndCaps) {
  EXPECT_EQ(music::UnitsToTicks(43), 64);
  EXPECT_EQ(music::UnitsToTicks(6), 9);
  EXPECT_EQ(music::UnitsToTicks(43690), 65535);
  EXPECT_EQ(music::UnitsToTicks(43691), 65535);
  EXPECT_EQ(music::UnitsToTicks(100000), 65535);
}

TEST_F(MusicStringTest, Tempo240Length8Note38QueuesToneAndGapAndReturnsAtOnce) {
  ASSERT_TRUE(music::PlayMusic("MB T240 L8 N38"));
  // Background mode does not wait, so the fake clock must not have moved.
  EXPECT_EQ(backend_.now_ns_, 0u);
  const std::vector<ToneEntry> expected = {{EntryKind::Note, 64, 554}, {EntryKind::Gap, 9, 0}};
  EXPECT_EQ(music::QueuedEntries(), expected);
  // A gap is an entry but not a note: two entries are queued here, one note.
  EXPECT_EQ(music::QueuedNotes(), 1);
  EXPECT_TRUE(music::GeneratorRunning());
  EXPECT_EQ(music::CurrentMusicState().tempo, 240);
  EXPECT_EQ(music::CurrentMusicState().length, 8);
  EXPECT_EQ(music::CurrentMusicState().mode, music::PlayMode::Background);
}

TEST_F(MusicStringTest, WholeRestIsOneWaitingNoteAtTheTempoInForce) {
  ASSERT_TRUE(music::PlayMusic("mb t240"));
  EXPECT_FALSE(music::GeneratorRunning());  // nothing queued, nothing started
  ASSERT_TRUE(music::PlayMusic("mb p1"));
  // The rest uses the tempo set by the earlier string. It counts as a note of frequency 0, and 600
  // ticks are 400 units.
  const std::vector<ToneEntry> expected = {{EntryKind::Note, 600, 0}};
  EXPECT_EQ(music::QueuedEntries(), expected);
  EXPECT_EQ(music::QueuedNotes(), 1);
  // The whole rests that separate the songs.
  EXPECT_EQ(Parse("t110 p1"), (std::vector<ToneEntry>{{EntryKind::Note, 1308, 0}}));
  EXPECT_EQ(Parse("t220 p1"), (std::vector<ToneEntry>{{EntryKind::Note, 654, 0}}));
  EXPECT_TRUE(Parse("p0").empty());
}

// At tempo 240 an eighth is 50 units. Normal notes sound for 7/8 and staccato for 3/4 of that,
// with tone and gap each cut to whole units before they become ticks: 43 and 6 units give 64 and
// 9, 37 and 12 give 55 and 18. Legato keeps all 50, which is 75 ticks with no gap. The dot makes
// 75 units, split into 65 and 9: 97 and 13 ticks.
TEST(ParseMusicString, ArticulationShapesToneAndGap) {
  struct Case {
    const char* text;
    std::vector<ToneEntry> entries;
  };
  const std::vector<Case> cases = {
      {"t240 l8 n38", {{EntryKind::Note, 64, 554}, {EntryKind::Gap, 9, 0}}},
      {"t240 l8 ms n38", {{EntryKind::Note, 55, 554}, {EntryKind::Gap, 18, 0}}},
      {"t240 l8 ml n38", {{EntryKind::Note, 75, 554}}},
      {"t240 l8 ms n0", {{EntryKind::Note, 75, 0}}},  // a rest ignores articulation
      // Letter notes, octave steps and a dot (x 3/2): o2 a is N34, o2 > c# is N38.
      {"t240 l8 o2 a", {{EntryKind::Note, 64, 440}, {EntryKind::Gap, 9, 0}}},
      {"t240 l8 o2 > c# 8", {{EntryKind::Note, 64, 554}, {EntryKind::Gap, 9, 0}}},
      {"t240 l8 n38.", {{EntryKind::Note, 97, 554}, {EntryKind::Gap, 13, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.entries) << c.text;
}

TEST_F(MusicStringTest, SettingsLastAcrossStringsStaccatoUntilNormal) {
  ASSERT_TRUE(music::PlayMusic("mb t240 ms l8 n38"));
  // Empties the queue but keeps the settings, so the next check sees only the new note, still at
  // tempo 240 and length 8.
  music::StopAndClear();
  ASSERT_TRUE(music::PlayMusic("mb n38"));  // no articulation command: still staccato
  EXPECT_EQ(music::QueuedEntries(),
            (std::vector<ToneEntry>{{EntryKind::Note, 55, 554}, {EntryKind::Gap, 18, 0}}));
  music::StopAndClear();
  ASSERT_TRUE(music::PlayMusic("mb mn n38"));
  EXPECT_EQ(music::QueuedEntries(),
            (std::vector<ToneEntry>{{EntryKind::Note, 64, 554}, {EntryKind::Gap, 9, 0}}));
}

TEST_F(MusicStringTest, CaseAndBlanksDoNotMatter) {
  music::MusicState state;
  EXPECT_EQ(Parse("M B\tt 240 L 8  n  38", state), Parse("mbt240l8n38", state));
}

TEST_F(MusicStringTest, MalformedStringIsRejectedWholeBeforeAnythingIsQueued) {
  // Most cases break a range by one step: tempo starts at 32 and ends at 255, lengths end at 64,
  // notes at 84 and octaves at 6. In "o0 c-" the flat goes below N1, the lowest note.
  const char* const bad[] = {
      "mb t240 l8 n38 n99",  // valid notes before the fault are not queued either
      "mb n38 x",
      "mb t",
      "mb t31",
      "mb t256",
      "mb l0",
      "mb l65",
      "mb n85",
      "mb p65",
      "mb o7",
      "mb n123456",
      "mb mq",
      "mb n38;",
      "mb o0 c-",
      "mb t240 m",
      "mb a65",
  };
  for (const char* text : bad) {
    // Cleared for each string, so a size of one means that this string was reported exactly once.
    Failures().clear();
    EXPECT_FALSE(music::PlayMusic(text)) << text;
    ASSERT_EQ(Failures().size(), 1u) << text;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(Failures()[0].rfind("PlayMusic: ", 0), 0u) << Failures()[0];
    EXPECT_EQ(music::QueuedEntryCount(), 0) << text;
    EXPECT_FALSE(music::GeneratorRunning()) << text;
    // Tempo and mode are still the initial ones, although many of the strings set them before the
    // fault: settings of a refused string are dropped along with its notes.
    EXPECT_EQ(music::CurrentMusicState().tempo, 120) << text;
    EXPECT_EQ(music::CurrentMusicState().mode, music::PlayMode::Foreground) << text;
  }
}

// The reason names an unprintable command character by its code: one line of plain text.
TEST(ParseMusicString, ReasonOfAControlCharacterIsOnePlainLine) {
  const struct {
    // A std::string and not a char pointer, because one case contains a zero byte, which would end
    // a C string early; that case gives its length of 4 for the same reason.
    std::string text;
    const char* reason;
  } cases[] = {
      {"mb n38 \n", "unknown command (byte 10)"},
      {std::string("mb \0", 4), "unknown command (byte 0)"},
      {"mb m\x1b", "unknown command M followed by (byte 27)"},
      {"mb x", "unknown command 'X'"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(music::ParseMusicString(c.text, music::MusicState{}, &reason).has_value());
    EXPECT_EQ(reason, c.reason);
  }
}

TEST_F(MusicStringTest, ForegroundReturnsWhenOneNoteIsLeft) {
  ASSERT_TRUE(music::PlayMusic("t240 l8 n38 n38"));  // foreground: the initial mode
  // Returns once at most one note waits and the sounding entry has at most one tick left:
  // at the last tick of the first tone, with the second note still waiting.
  EXPECT_EQ(music::QueuedNotes(), 1);
  EXPECT_LE(music::SoundingTicksLeft(), 1u);
  // Turns nanoseconds into ticks of 2048 / 1193180 s, about 1.716 ms, so the 64 ticks of the first
  // tone are about 110 ms.
  const double elapsed_ticks = static_cast<double>(backend_.now_ns_) * 1193180.0 / 2048e9;
  // The tolerance covers a return with one tick still to sound, yet is far too small for a call
  // that waited for the 9-tick gap or the second note.
  EXPECT_NEAR(elapsed_ticks, 64.0, 1.5);
}

}  // namespace
