// Keys, the tick clock, pacing waits, the random generator and the number conventions.
#include "machine/clock.h"
#include "machine/keys.h"
#include "machine/numbers.h"
#include "machine/random.h"
#include "machine/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "machine/display.h"
#include "machine/failure.h"
#include "support/fake_backend.h"

namespace {

using platform::PushChar;
using platform::PushExtended;

// The backend's clock counts nanoseconds.
constexpr uint64_t kMs = 1'000'000;

// Time is the backend's now_ns_, which the tests set and read. Waits can therefore be compared to
// the exact nanosecond. The failure count is static because the sink captures nothing, and it is
// reset for each test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetFailureSink([](std::string_view, std::string_view) { ++failures; });
    failures = 0;
  }
  testing_support::FakeBackend backend_;
  static inline int failures = 0;
};

// The length 2 is needed in the expected text: without it the string would end at the NUL. An
// empty queue gives an empty string.
TEST_F(InputTest, ExtendedKeysArriveAsNulAndScanCode) {
  PushExtended(platform::scan::kLeft);
  PushChar('4');
  EXPECT_EQ(platform::KeyPoll(), std::string("\0K", 2));
  EXPECT_EQ(platform::KeyPoll(), "4");
  EXPECT_EQ(platform::KeyPoll(), "");
}

// WaitKey returns one character, so for an extended key the caller sees only the NUL. The scan
// code must go with it, or it would turn up later as a typed "P".
TEST_F(InputTest, WaitKeyOnAnExtendedKeyGivesNulAndLeavesNothing) {
  backend_.ScheduleKey(300 * kMs, std::string("\0P", 2));
  EXPECT_EQ(platform::WaitKey(), '\0');
  EXPECT_EQ(platform::QueuedKeys(), 0);
  EXPECT_EQ(backend_.now_ns_, 300 * kMs);  // slept until the key came
}

// When the queue is full the new key is dropped, not the oldest: of "a" to "t" the first fifteen
// remain.
TEST_F(InputTest, TypeAheadQueueHoldsFifteenKeys) {
  for (int i = 0; i < 20; ++i) PushChar(static_cast<char>('a' + i));
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity);
  std::string got;
  while (platform::QueuedKeys() > 0) got += platform::KeyPoll();
  EXPECT_EQ(got, "abcdefghijklmno");
}

TEST_F(InputTest, ClockStepsByWholeTicksAndDoesNotWrapAtMidnight) {
  // 20 ms before midnight, so the first tick already crosses it.
  backend_.start_s_ = 86400.0 - 0.02;
  float first = platform::Clock();
  backend_.now_ns_ = 50 * kMs;  // still inside the first tick
  EXPECT_EQ(platform::Clock(), first);
  backend_.now_ns_ = 55 * kMs;  // one tick (54.9 ms) later
  float second = platform::Clock();
  // The tolerance is wide because a float near 86400 has steps of 1/128 s, about 0.008.
  EXPECT_NEAR(second - first, 0.055, 0.01);
  EXPECT_GT(second, 86400.0f);  // goes on past midnight
}

TEST_F(InputTest, WaitTickEndsAtTheNextTick) {
  backend_.now_ns_ = 10 * kMs;
  float before = platform::Clock();
  platform::WaitTick();
  EXPECT_GT(platform::Clock(), before);
  // The wait covers only the rest of the current tick, 44.925 ms from the start at 10 ms.
  EXPECT_NEAR(static_cast<double>(backend_.now_ns_) / 1e6, 54.925, 0.01);
}

// The key ends the one-second sleep after 300 ms and stays queued for whoever polls next.
TEST_F(InputTest, SleepOrKeyEndsOnAKeyAndLeavesIt) {
  backend_.ScheduleKey(300 * kMs, "\x1b");
  platform::SleepOrKey(1);
  EXPECT_EQ(backend_.now_ns_, 300 * kMs);
  EXPECT_EQ(platform::KeyPoll(), "\x1b");
}

// A second holds about 18.2 ticks; only the 18 whole ones are waited, about 0.989 s.
TEST_F(InputTest, SleepOrKeyLastsEighteenTicksForOneSecond) {
  platform::SleepOrKey(1);
  EXPECT_NEAR(static_cast<double>(backend_.now_ns_) / 1e9, 18 * platform::kTickSeconds, 1e-6);
}

TEST_F(InputTest, PacePassAdvancesFiveMillisecondsAndWakesForKeys) {
  platform::PacePass();
  // Measured from the second call on, after a first pass has set the pace. A key due 2 ms into a
  // pass then ends it at that moment.
  uint64_t t0 = backend_.now_ns_;
  platform::PacePass();
  EXPECT_EQ(backend_.now_ns_ - t0, 5 * kMs);
  backend_.ScheduleKey(backend_.now_ns_ + 2 * kMs, "a");
  uint64_t t1 = backend_.now_ns_;
  platform::PacePass();
  EXPECT_EQ(backend_.now_ns_ - t1, 2 * kMs);
}

// The handler runs in PacePass but must stay silent while WaitKey blocks, so the count is still 1
// after the key.
TEST_F(InputTest, SafePointRunsTheHandlerButNotInsideBlockingServices) {
  static int calls;
  calls = 0;
  platform::SetSafePointHandler([] { ++calls; });
  platform::PacePass();
  EXPECT_EQ(calls, 1);
  backend_.ScheduleKey(100 * kMs, "x");
  platform::WaitKey();
  EXPECT_EQ(calls, 1);
  platform::SetSafePointHandler(nullptr);
}

// The first command reaches the backend and fails there, with the tones already stopped. The one
// of 125 characters is refused earlier, so the backend's count of shells stays at 1.
TEST_F(InputTest, RunShellWithoutATerminalFailsAndStopsTheMusicFirst) {
  static bool stopped;
  stopped = false;
  platform::ToneGeneratorHooks hooks;
  hooks.stopAndClear = [] { stopped = true; };
  platform::SetToneGeneratorHooks(hooks);
  EXPECT_FALSE(platform::RunShell("c:\\command"));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(backend_.shells_, 1);
  EXPECT_FALSE(platform::RunShell(std::string(125, 'x')));  // refused before anything starts
  EXPECT_EQ(backend_.shells_, 1);
}

// isRunning answers true four times and false on the fifth poll, and only then may the bell ring.
// Exactly 5 polls means the waiting ends at the first false. The clock has to move between polls,
// or waiting for the queue would never let it run down.
TEST_F(InputTest, BeepWaitsForTheQueueThenRings) {
  static int running_polls;
  static bool rang;
  running_polls = 0;
  rang = false;
  platform::ToneGeneratorHooks hooks;
  hooks.isRunning = [] { return ++running_polls < 5; };
  hooks.bell = [] { rang = true; };
  platform::SetToneGeneratorHooks(hooks);
  platform::Beep();
  EXPECT_TRUE(rang);
  EXPECT_EQ(running_polls, 5);
  EXPECT_GT(backend_.now_ns_, 0u);
}

// ---- ReadLine ----

// The characters of a text-mode row, columns from..to.
std::string RowText(int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(platform::CharAt(row, c));
  return out;
}

class ReadLineTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Setting the mode that is already current changes nothing, so going through 640x480 makes
    // sure that the text screen really starts blank with the cursor at the top.
    platform::SetMode(platform::Mode::Mode640x480);
    platform::SetMode(platform::Mode::ModeText80x25);
  }
  // Types `keys` one after the other (more than the type-ahead queue holds) and reads the line.
  std::string Type(std::string_view prompt, std::string_view keys) {
    for (char c : keys) backend_.ScheduleKey(0, std::string(1, c));
    return platform::ReadLine(prompt);
  }
};

// Blanks around the text are dropped, and quotes are removed but protect a comma inside them. A
// comma outside quotes refuses the whole line: the message appears on the next row, the prompt is
// shown again below it, and only the second entry is returned.
TEST_F(ReadLineTest, TrimsBlanksTakesQuotedTextAndRefusesAComma) {
  struct Case {
    std::string_view keys;
    std::string_view value;
  } cases[] = {{"  Bob  \r", "Bob"}, {"\r", ""}, {"\"a, b\"\r", "a, b"}};
  for (const Case& c : cases) EXPECT_EQ(Type("Name: ", c.keys), c.value) << c.keys;

  // Brings the cursor back to row 1, so that the rows checked below are known.
  platform::ClearScreen();
  EXPECT_EQ(Type("Name: ", "a,b\rBob\r"), "Bob");
  EXPECT_EQ(RowText(1, 1, 9), "Name: a,b");
  EXPECT_EQ(RowText(2, 1, 15), "Redo from start");
  EXPECT_EQ(RowText(3, 1, 9), "Name: Bob");
  EXPECT_EQ(platform::TextRow(), 4);
  EXPECT_EQ(platform::TextColumn(), 1);
}

// The backend hears once when the line starts and once when it ends, also across a refused entry.
TEST_F(ReadLineTest, TellsTheBackendWhileALineIsTyped) {
  EXPECT_EQ(Type("N: ", "a,\rb\r"), "b");
  EXPECT_EQ(backend_.line_entry_calls_, "+-");
}

// Backspace blanks the cell of the character it removes, also when that character stands in the
// last column or, after a wrap, at the end of the row above.
TEST_F(ReadLineTest, BackspaceErasesTheLastCharacterAcrossTheRowEnd) {
  struct Case {
    std::string_view keys;
    std::string_view value;
    std::string_view row5;  // columns 75..80
  } cases[] = {
      {"abc\bz\r", "abz", "P: abz"},     // "c" stood in column 80
      {"abcd\b\bx\r", "abx", "P: abx"},  // "d" had wrapped to row 6
      {"abcd\b\r", "abc", "P: abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    platform::ClearScreen();
    // The prompt takes columns 75 to 77, which puts "a" in 78, "b" in 79, "c" in the last column
    // and "d" at the start of row 6. The second backspace of the middle case therefore has to go
    // back up a row.
    platform::SetTextCursor(5, 75);
    EXPECT_EQ(Type("P: ", c.keys), c.value);
    EXPECT_EQ(RowText(5, 75, 80), c.row5);
    EXPECT_EQ(RowText(6, 1, 2), "  ");
  }
}

// ---- Random numbers ----

TEST(RandomTest, FollowsTheLinearCongruentialRule) {
  // The state is kept to 24 bits, and the number returned is the new state divided by 2^24, so it
  // is at least 0 and below 1.
  platform::SetRandomState(327680);
  // 327680 * 214013 + 2531011 = 70130310851 = 4180 * 2^24 + 1547971.
  EXPECT_FLOAT_EQ(platform::Random(), 1547971.0f / 16777216.0f);
  EXPECT_EQ(platform::RandomState(), 1547971u);
  // 1547971 * 214013 + 2531011 = 331288448634 = 19746 * 2^24 + 5541498.
  platform::Random();
  EXPECT_EQ(platform::RandomState(), 5541498u);
}

// The two words are combined by exclusive or, 0x1800 ^ 0x40E5 = 0x58E5, and become the upper 16
// bits of the state. The low byte, 0xAB, survives from the old state, so the same seed gives the
// same sequence only after the same state.
TEST(RandomTest, SeedMixesTheHighWordsOfTheDouble) {
  platform::SetRandomState(0x1234AB);
  // 43200.0 = 0x40E5180000000000: bits 32..47 = 0x1800, bits 48..63 = 0x40E5.
  platform::SeedRandom(43200.0);
  EXPECT_EQ(platform::RandomState(), ((0x1800u ^ 0x40E5u) << 8) | 0xABu);
}

// Random stays below 1, so times 3 and rounded down it gives 0 to 2, and never a 4 after adding 1.
TEST(RandomTest, ChoicesStayInRange) {
  platform::SetRandomState(327680);
  for (int i = 0; i < 10000; ++i) {
    int v = platform::Floor(platform::Random() * 3) + 1;
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 3);
  }
}

// ---- Number conventions ----

TEST(NumberTest, RoundsHalvesToEven) {
  struct Case {
    double in;
    int out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-1.5, -2}, {2.4, 2}, {-0.6, -1}};
  for (const Case& c : cases) EXPECT_EQ(platform::RoundEven(c.in), c.out) << c.in;
  EXPECT_EQ(platform::Floor(-0.5), -1);
}

// A number that isn't negative gets a blank where the minus sign would stand. Reading skips
// leading blanks and takes the longest number at the front, so "  -7abc" is -7; text without
// digits, even a lone "-", is 0.
TEST(NumberTest, NumberTextAndTextValue) {
  EXPECT_EQ(platform::NumberText(12), " 12");
  EXPECT_EQ(platform::NumberText(0), " 0");
  EXPECT_EQ(platform::NumberText(-3), "-3");
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"14", 14}, {"x", 0}, {"  -7abc", -7}, {"", 0}, {"+3", 3}, {"1.5", 1.5}, {"-", 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::TextValue(c.text), c.value) << c.text;
}

}  // namespace
