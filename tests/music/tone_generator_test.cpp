// The tone generator: tick timing, waiting notes, the low-queue event and its delivery states,
// the full queue, Beep and the shell's stop, and the queue shared with an audio thread.
#include "music/tone_generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "machine/clock.h"
#include "machine/system.h"
#include "music/music_string.h"
#include "support/music_fixture.h"

namespace {

using testing_support::SoundSegments;
using testing_support::ZeroCrossingHz;

// Handlers are plain functions handed over by pointer, so what they observe comes back through
// these globals. SetUp resets the count and the string to play, but not the recorded state, which
// means something only once a handler has run.
int g_handler_calls = 0;
music::MusicEvents g_state_in_handler = music::MusicEvents::Off;
// Null makes the handler count only; otherwise it queues this string from inside the event.
const char* g_handler_plays = nullptr;

void CountingHandler() {
  ++g_handler_calls;
  g_state_in_handler = music::CurrentMusicEvents();
  if (g_handler_plays) music::PlayMusic(g_handler_plays);
}

class ToneGeneratorTest : public music_test::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    g_handler_calls = 0;
    g_handler_plays = nullptr;
    // With a threshold of 1 the event comes when the number of waiting notes falls from one to
    // none, that is, when the last one starts.
    ASSERT_TRUE(music::SetLowQueueHandler(1, CountingHandler));
  }
};

TEST_F(ToneGeneratorTest, NoteWaitsUntilItStartsThenSoundsItsTicks) {
  ASSERT_TRUE(music::PlayMusic("MB T240 L8 N38"));
  EXPECT_EQ(music::QueuedNotes(), 1);
  backend_.AdvanceTicks(1);  // the first tick takes the tone
  EXPECT_EQ(music::QueuedNotes(), 0);
  // 1 + 72 = 73 ticks cover the tone and its gap. The generator still counts as running in the
  // gap's last tick and stops with tick 74.
  backend_.AdvanceTicks(72);  // 64 ticks of tone, 9 of gap: the gap's last tick
  EXPECT_TRUE(music::GeneratorRunning());
  backend_.AdvanceTicks(1);
  EXPECT_FALSE(music::GeneratorRunning());
  backend_.AdvanceTicks(100);

  const auto segments = SoundSegments(backend_.samples_);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NEAR(TicksOf(segments[0].Length()), 64.0, 1.0);
  EXPECT_NEAR(ZeroCrossingHz(backend_.samples_, segments[0].begin, segments[0].end, 48000), 554.0,
              554.0 * 0.005);
}

TEST_F(ToneGeneratorTest, EventRaisedOnceWhenTheLastWaitingNoteStarts) {
  music::SetMusicEvents(music::MusicEvents::On);
  // A rest string followed by a line: one event, when n40 starts, not when the queue empties.
  ASSERT_TRUE(music::PlayMusic("mb t240 p1"));
  // This line gives no tempo and relies on the t240 of the string before it; the tick counts below
  // depend on that carrying over.
  ASSERT_TRUE(music::PlayMusic("mb l8 n38 n40"));
  RunTicks(1);
  EXPECT_FALSE(music::EventPending());
  // With the tick above this makes 673: 600 of rest and 73 of n38. Tick 674 is the one that starts
  // n40.
  RunTicks(600 + 73 - 1);  // up to the last tick of n38's gap
  EXPECT_EQ(g_handler_calls, 0);
  EXPECT_EQ(music::QueuedNotes(), 1);
  backend_.AdvanceTicks(1);  // n40 starts
  EXPECT_EQ(music::QueuedNotes(), 0);
  EXPECT_TRUE(music::EventPending());
  platform::SafePoint();
  EXPECT_EQ(g_handler_calls, 1);
  // Events are suspended while the handler runs and switched back on when it returns, so one
  // raised meanwhile would be remembered instead of entering the handler again.
  EXPECT_EQ(g_state_in_handler, music::MusicEvents::Suspended);
  EXPECT_EQ(music::CurrentMusicEvents(), music::MusicEvents::On);
  RunTicks(200);
  EXPECT_FALSE(music::GeneratorRunning());
  EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(ToneGeneratorTest, HandlerNeverRunsInsideABlockingService) {
  music::SetMusicEvents(music::MusicEvents::On);
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38"));
  backend_.AdvanceTicks(1);
  ASSERT_TRUE(music::EventPending());
  platform::EnterBlockingService();
  // This safe point must leave the event pending, not drop it: the one after the service delivers
  // it.
  platform::SafePoint();
  EXPECT_EQ(g_handler_calls, 0);
  platform::LeaveBlockingService();
  platform::SafePoint();
  EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(ToneGeneratorTest, SuspendedRemembersAndOnDeliversTheEvent) {
  music::SetMusicEvents(music::MusicEvents::Suspended);
  g_handler_plays = "mb l8 n40";
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38"));
  RunTicks(200);
  EXPECT_FALSE(music::GeneratorRunning());
  EXPECT_EQ(g_handler_calls, 0);
  EXPECT_TRUE(music::EventPending());

  music::SetMusicEvents(music::MusicEvents::On);
  platform::SafePoint();
  EXPECT_EQ(g_handler_calls, 1);
  // No tick passes after the handler's PlayMusic, so its n40 is still waiting and has not raised
  // an event of its own.
  EXPECT_EQ(music::QueuedNotes(), 1);  // the handler queued more
  EXPECT_TRUE(music::GeneratorRunning());
}

TEST_F(ToneGeneratorTest, OffForgets) {
  struct Case {
    const char* name;
    music::MusicEvents during;
  };
  for (const Case& c : {Case{"off while playing", music::MusicEvents::Off},
                        Case{"suspended then off", music::MusicEvents::Suspended}}) {
    music::StopAndClear();
    // StopAndClear keeps a remembered event, so going through Off is what gives each case a clean
    // start.
    music::SetMusicEvents(music::MusicEvents::Off);
    // In the first case the event comes while the state is Off and is not recorded; in the second
    // it is recorded, and the later switch to Off discards it.
    music::SetMusicEvents(c.during);
    ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38"));
    RunTicks(200);
    EXPECT_FALSE(music::GeneratorRunning()) << c.name;
    music::SetMusicEvents(music::MusicEvents::Off);
    EXPECT_FALSE(music::EventPending()) << c.name;
    music::SetMusicEvents(music::MusicEvents::On);
    platform::SafePoint();
    EXPECT_EQ(g_handler_calls, 0) << c.name;
  }
}

TEST_F(ToneGeneratorTest, FullQueueWaitsAndResumesWithoutDuplicates) {
  // A rest first, so that the 19th note's tone is the 38th entry and its gap must wait alone.
  std::string line = "mb t240 l8 p64";
  // Each note takes two entries, tone and gap, so the line needs 1 + 30 * 2 = 61 entries.
  for (int i = 0; i < 30; ++i) line += " n38";
  ASSERT_TRUE(music::PlayMusic(line));
  EXPECT_GT(backend_.now_ns_, 0u);  // it had to wait for room
  EXPECT_LE(music::QueuedEntryCount(), music::kQueueCapacity);
  backend_.AdvanceTicks(31 * 73 + 100);
  EXPECT_FALSE(music::GeneratorRunning());

  const auto segments = SoundSegments(backend_.samples_);
  // A tone queued twice in a row would merge into one segment of 128 ticks, and a lost gap would
  // join two notes, so the count and the lengths together catch both.
  ASSERT_EQ(segments.size(), 30u);
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_NEAR(TicksOf(segments[i].Length()), 64.0, 1.0) << "note " << i;
    if (i > 0) {
      EXPECT_NEAR(TicksOf(segments[i].begin - segments[i - 1].end), 9.0, 1.0) << "gap " << i;
    }
  }
  // The first note starts after the 9-tick rest.
  EXPECT_NEAR(TicksOf(segments[0].begin), 10.0, 1.0);
}

TEST_F(ToneGeneratorTest, BeepSoundsOnlyAfterTheLastEntryHasFinished) {
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38 n38"));
  platform::Beep();
  EXPECT_FALSE(music::GeneratorRunning());
  // Two notes of 73 ticks make 146; at 2048 / 1193180 s per tick that is about 250.6 ms which Beep
  // has to wait.
  EXPECT_GE(backend_.now_ns_, static_cast<uint64_t>(146 * 2048e9 / 1193180.0));
  EXPECT_EQ(music::QueuedNotes(), 0);
  // 400 ms is about 233 ticks, enough to render the whole bell.
  backend_.Advance(400'000'000);

  const auto segments = SoundSegments(backend_.samples_);
  ASSERT_EQ(segments.size(), 3u);
  const auto& bell = segments[2];
  EXPECT_GE(TicksOf(bell.begin), 146.0);
  EXPECT_NEAR(TicksOf(bell.Length()), 146.0, 2.0);  // about a quarter of a second
  EXPECT_NEAR(ZeroCrossingHz(backend_.samples_, bell.begin, bell.end, 48000), 800.0, 4.0);
}

TEST_F(ToneGeneratorTest, StopAndClearEmptiesTheQueueWithoutAnEvent) {
  music::SetMusicEvents(music::MusicEvents::On);
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38 n40 n42"));
  backend_.AdvanceTicks(10);
  music::StopAndClear();
  EXPECT_EQ(music::QueuedNotes(), 0);
  EXPECT_FALSE(music::GeneratorRunning());
  EXPECT_FALSE(music::EventPending());
  // A tick is about 82 samples at 48000 Hz and the fade about 48, so the 200 samples skipped below
  // cover both.
  const size_t stopped_at = backend_.samples_.size();
  RunTicks(300);
  EXPECT_EQ(g_handler_calls, 0);
  // Silent within a tick and its fade.
  EXPECT_TRUE(SoundSegments(backend_.samples_, stopped_at + 200).empty());
}

TEST_F(ToneGeneratorTest, StopAndClearKeepsAnEventRememberedBefore) {
  music::SetMusicEvents(music::MusicEvents::Suspended);
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38 n40"));
  // n38 takes 73 ticks, so n40 starts with tick 74.
  backend_.AdvanceTicks(80);  // n40 has started: the event is remembered
  ASSERT_TRUE(music::EventPending());
  music::StopAndClear();
  EXPECT_TRUE(music::EventPending());
  music::SetMusicEvents(music::MusicEvents::On);
  platform::SafePoint();
  EXPECT_EQ(g_handler_calls, 1);
}

TEST_F(ToneGeneratorTest, ThresholdOutOfRangeIsRejected) {
  EXPECT_FALSE(music::SetLowQueueHandler(0, CountingHandler));
  EXPECT_FALSE(music::SetLowQueueHandler(33, CountingHandler));
  EXPECT_EQ(music_test::Failures().size(), 2u);
}

TEST(ToneGeneratorUndriven, BeepGivesUpWhenNothingRendersTheSound) {
  testing_support::FakeBackend backend;  // never calls Render
  platform::SetBackend(&backend);
  music::ResetSound();
  music::InitSound();
  // The note would last only about 125 ms if rendered, so the wait of one to two seconds below can
  // only be Beep's own limit.
  ASSERT_TRUE(music::PlayMusic("mb t240 l8 n38"));
  platform::Beep();
  EXPECT_TRUE(music::GeneratorRunning());
  EXPECT_GE(backend.now_ns_, 1'000'000'000u);
  EXPECT_LT(backend.now_ns_, 2'000'000'000u);
  music::ResetSound();
  platform::SetBackend(nullptr);
}

// A backend on the real clock whose waits really sleep; the test's own thread renders.
class RealTimeBackend : public testing_support::FakeBackend {
 public:
  uint64_t NowNs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }
  void Wait(uint64_t deadline_ns, bool) override {
    // The comparison comes first because the times are unsigned: a deadline already past would
    // wrap to an enormous sleep.
    const uint64_t now = NowNs();
    if (deadline_ns > now) std::this_thread::sleep_for(std::chrono::nanoseconds(deadline_ns - now));
  }
  // Opens no device; it only keeps the source so that the test's thread can call Render on it.
  bool OpenAudio(platform::AudioSource* source) override {
    audio_ = source;
    return true;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

int g_refills = 0;
void RefillHandler() {
  // Calls 1 to 5 queue ten more notes each and the sixth queues none, so the music ends by itself
  // with the count at 6.
  if (++g_refills < 6) music::PlayMusic("mb l64 n38 n40 n42 n43 n45 n47 n48 n50 n52 n54");
}

TEST(ToneGeneratorThreads, AudioThreadConsumesWhileTheProgramQueues) {
  RealTimeBackend backend;
  platform::SetBackend(&backend);
  music::ResetSound();
  music::InitSound();
  ASSERT_NE(backend.audio_, nullptr);
  g_refills = 0;
  ASSERT_TRUE(music::SetLowQueueHandler(1, RefillHandler));
  music::SetMusicEvents(music::MusicEvents::On);

  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
  std::thread audio([&] {
    float buffer[256];
    while (!stop.load()) {
      backend.audio_->Render(buffer, 256, 48000);  // about five times real time
      frames.fetch_add(256);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  // More than a queue's worth at once: PlayMusic has to wait for the audio thread.
  std::string line = "mb t255 l64";
  for (int i = 0; i < 60; ++i) line += " n38";
  ASSERT_TRUE(music::PlayMusic(line));
  music::Bell();
  // The time limit turns a lost event into a failed expectation instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((g_refills < 6 || music::GeneratorRunning()) &&
         std::chrono::steady_clock::now() < deadline) {
    // The handler runs from here, on the test's thread, which is why g_refills need not be atomic.
    // The discarded QueuedNotes call reads the queue while the other thread renders.
    platform::SafePoint();
    (void)music::QueuedNotes();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_EQ(g_refills, 6);
  EXPECT_FALSE(music::GeneratorRunning());
  EXPECT_EQ(music::QueuedNotes(), 0);

  // The shell's stop while the audio thread plays.
  ASSERT_TRUE(music::PlayMusic(line.substr(0, 40)));
  // The 40 characters hold the 11 of the prefix and seven whole notes.
  music::StopAndClear();
  EXPECT_EQ(music::QueuedNotes(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(music::GeneratorRunning());

  stop.store(true);
  // The thread renders through the backend's source, so it must have ended before the sound is
  // reset and the local backend goes away.
  audio.join();
  EXPECT_GT(frames.load(), 0);
  music::ResetSound();
  platform::SetBackend(nullptr);
}

}  // namespace
