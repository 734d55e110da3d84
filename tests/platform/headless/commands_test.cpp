// The bench's commands run against the real display and key queue.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/display.h"
#include "platform/headless/audio_recording.h"
#include "platform/headless/bench_commands.h"
#include "platform/headless/png_io.h"
#include "platform/input.h"
#include "support/bench_run.h"
#include "support/fake_backend.h"

namespace {

using platform::bench::HandleCommand;
using platform::bench::Outcome;

const std::string kOk = "{\"ok\":true}";

// For commands that need no recording. It drops the quit and run_ns parts of the outcome, so tests
// of those call HandleCommand themselves.
std::string Reply(std::string_view line) {
  return HandleCommand(line, nullptr).reply;
}

// An empty string from KeyPoll means that the queue has run dry. Reading empties the queue, so
// each check starts afresh.
std::vector<std::string> DrainKeys() {
  std::vector<std::string> keys;
  for (std::string k = platform::KeyPoll(); !k.empty(); k = platform::KeyPoll()) keys.push_back(k);
  return keys;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    // The key queue is global, so keys left by one test would turn up in the next.
    platform::ClearKeys();
    platform::SetMode(platform::Mode::Mode640x480);
  }
  void TearDown() override {
    platform::ClearKeys();
    // The backend is a member of the fixture and dies with it, so the global pointer to it must be
    // cleared first.
    platform::SetBackend(nullptr);
  }
  testing_support::FakeBackend backend_;
};

// Names of keys ignore case, while a single character keeps its own. Cursor and function keys
// arrive as a zero byte and a code, hence the s suffix, which keeps the zero in the string. Keypad
// digits arrive as plain digits, and a UTF-8 character as its code page 437 byte.
TEST_F(Commands, KeyNamesDeliverTheDesktopCodes) {
  using std::string_literals::operator""s;
  struct Case {
    const char* name;
    std::string key;
  };
  const Case cases[] = {
      {"a", "a"},       {"A", "A"},       {"5", "5"},          {"+", "+"},         {"Enter", "\r"},
      {"ESC", "\x1b"},  {"space", " "},   {"Backspace", "\b"}, {"tab", "\t"},      {"Up", "\0H"s},
      {"down", "\0P"s}, {"Left", "\0K"s}, {"RIGHT", "\0M"s},   {"Home", "\0G"s},   {"End", "\0O"s},
      {"PgUp", "\0I"s}, {"PgDn", "\0Q"s}, {"Ins", "\0R"s},     {"Del", "\0S"s},    {"F1", "\0;"s},
      {"f2", "\0<"s},   {"F10", "\0D"s},  {"F11", "\0\x85"s},  {"F12", "\0\x86"s}, {"KP0", "0"},
      {"kp4", "4"},     {"KP9", "9"},     {"░", "\xb0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reply("key "s + c.name), kOk) << c.name;
    EXPECT_EQ(DrainKeys(), std::vector<std::string>{c.key}) << c.name;
  }
}

TEST_F(Commands, BadKeysAnswerErrorsAndQueueNothing) {
  for (const char* line : {"key", "key Foo", "key a b", "key F13", "key €"}) {
    // Finding the prefix at position 0 checks how the reply starts and leaves the wording of the
    // message free.
    EXPECT_EQ(Reply(line).rfind("{\"error\":", 0), 0u) << line;
  }
  EXPECT_EQ(platform::QueuedKeys(), 0);
}

TEST_F(Commands, TextQueuesTheRestOfTheLine) {
  // Just one blank separates the command from its text, so the second one is typed as a key.
  EXPECT_EQ(Reply("text  hi x"), kOk);
  EXPECT_EQ(DrainKeys(), (std::vector<std::string>{" ", "h", "i", " ", "x"}));
  EXPECT_EQ(Reply("text ░é"), kOk);
  EXPECT_EQ(DrainKeys(), (std::vector<std::string>{"\xb0", "\x82"}));
  // The euro sign has no place in code page 437. The line is refused as a whole: the 'a' before it
  // is not queued either.
  EXPECT_EQ(Reply("text a€").rfind("{\"error\":", 0), 0u);
  EXPECT_EQ(platform::QueuedKeys(), 0);
  // The queue holds 15 keys; the rest of a long text is dropped as a typist's would be.
  EXPECT_EQ(Reply("text abcdefghijklmnopqrstuvwxyz"), kOk);
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity);
}

TEST_F(Commands, TextWithoutArgumentReadsTheTextScreen) {
  EXPECT_EQ(Reply("text"), "{\"error\":\"not in text mode\"}");
  platform::SetMode(platform::Mode::ModeText80x25);
  // Yellow on blue is the attribute 1 * 16 + 14 = 30. The five characters printed below have it,
  // and the sixth cell still has the default 7.
  platform::SetTextColours(14, 1);
  // Staying on the line leaves the cursor in column 6, counted from 1; a line end would move it to
  // the next row.
  platform::Print("\xda\xc4 Hi", platform::PrintEnd::Stay);  // code page 437
  const std::string json = Reply("text");
  EXPECT_EQ(json.rfind("{\"rows\":[\"┌─ Hi   ", 0), 0u) << json;
  EXPECT_NE(json.find("\"attrs\":[[30,30,30,30,30,7,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"cursor\":{\"row\":1,\"col\":6,"), std::string::npos) << json;
}

TEST_F(Commands, RunAsksForVirtualTime) {
  Outcome run = HandleCommand("run 1.5", nullptr);
  // A good run command has an empty reply and hands its time back in run_ns, in nanoseconds.
  EXPECT_EQ(run.reply, "");
  EXPECT_EQ(run.run_ns, 1'500'000'000u);
  EXPECT_EQ(HandleCommand("run 0", nullptr).run_ns, 0u);
  EXPECT_EQ(HandleCommand("run 0.000000001", nullptr).run_ns, 1u);
  // The number must be the whole argument, finite and not negative. "nan" is listed because common
  // number parsers accept it.
  for (const char* line : {"run", "run -1", "run x", "run 1 2", "run nan", "run 1s"}) {
    Outcome bad = HandleCommand(line, nullptr);
    EXPECT_FALSE(bad.run_ns) << line;
    EXPECT_EQ(bad.reply.rfind("{\"error\":", 0), 0u) << line;
  }
}

TEST_F(Commands, SeedSetsThe24BitState) {
  EXPECT_EQ(Reply("seed 12345"), kOk);
  EXPECT_EQ(platform::RandomState(), 12345u);
  EXPECT_EQ(Reply("seed 16777215"), kOk);
  // The largest state is 2^24 - 1 = 16777215. One more is refused rather than wrapped to 0, and a
  // refused seed leaves the state as it was.
  EXPECT_EQ(platform::RandomState(), 16777215u);
  for (const char* line : {"seed", "seed 16777216", "seed -1", "seed 1.5"})
    EXPECT_EQ(Reply(line).rfind("{\"error\":", 0), 0u) << line;
  EXPECT_EQ(platform::RandomState(), 16777215u);
}

TEST_F(Commands, PixelAndPaletteReadTheLiveScreen) {
  platform::SetPixel(10, 20, 4);
  // The rgb values are palette register units, 0 to 63, not the 0 to 255 of a screenshot. They are
  // looked up when asked, so the new register 4 shows at a pixel drawn before the change.
  EXPECT_EQ(Reply("pixel 10 20"), "{\"attr\":4,\"rgb\":[42,0,0]}");
  platform::SetPaletteEntry(4, platform::MakePaletteValue(1, 2, 3));
  EXPECT_EQ(Reply("pixel 10 20"), "{\"attr\":4,\"rgb\":[1,2,3]}");
  // A point off the screen is a valid question with -1 as its answer; only a missing coordinate is
  // an error.
  EXPECT_EQ(Reply("pixel -1 5"), "{\"attr\":-1,\"rgb\":null}");
  EXPECT_EQ(Reply("pixel 1").rfind("{\"error\":", 0), 0u);
  EXPECT_EQ(
      Reply("palette").rfind("{\"registers\":[[0,0,0],[0,0,42],[0,42,0],[0,42,42],[1,2,3],", 0),
      0u);
  platform::SetMode(platform::Mode::Mode320x200);
  size_t entries = 0;
  for (char c : Reply("palette")) entries += c == '[';
  // One bracket opens the list and one opens each of the 256 registers.
  EXPECT_EQ(entries, 257u);
}

TEST_F(Commands, ShotWritesWhatThePlayerSees) {
  const std::string dir = bench_support::TempDir("shot");
  platform::FillBox(0, 0, 9, 9, 12);
  EXPECT_EQ(Reply("shot " + dir + "/g.png"),
            "{\"shot\":\"" + dir + "/g.png\",\"width\":640,\"height\":480}");
  platform::RgbImage image;
  ASSERT_TRUE(platform::bench::ReadPng(dir + "/g.png", image));
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  // Registers are stretched from 63 to 255, a factor of 255/63, so 21 becomes 85.
  EXPECT_EQ(image.rgb[0], 255);  // register 12: 63, 21, 21
  EXPECT_EQ(image.rgb[1], 85);
  // The box ends at x 9 inclusive, so the red byte of pixel 10, at offset 30, is already
  // background.
  EXPECT_EQ(image.rgb[3 * 10], 0);

  platform::SetMode(platform::Mode::ModeText80x25);
  EXPECT_EQ(Reply("shot " + dir + "/t.png"),
            "{\"shot\":\"" + dir + "/t.png\",\"width\":720,\"height\":400}");
  EXPECT_EQ(Reply("shot " + dir + "/missing/x.png").rfind("{\"error\":", 0), 0u);
  EXPECT_EQ(Reply("shot").rfind("{\"error\":", 0), 0u);
}

TEST_F(Commands, AudioWritesTheRecording) {
  const std::string dir = bench_support::TempDir("audio");
  platform::bench::AudioRecording recording;
  // No source is opened, so this is a quarter second of silence: 12,000 samples of two bytes after
  // the 44-byte header.
  recording.AdvanceTo(250'000'000);
  EXPECT_EQ(HandleCommand("audio " + dir + "/a.wav", &recording).reply,
            "{\"audio\":\"" + dir + "/a.wav\",\"seconds\":0.25}");
  EXPECT_EQ(std::filesystem::file_size(dir + "/a.wav"), 44u + 24'000u);
  EXPECT_EQ(HandleCommand("audio", &recording).reply.rfind("{\"error\":", 0), 0u);
}

TEST_F(Commands, StateQuitCommentsAndUnknownCommands) {
  const std::string state = Reply("state");
  EXPECT_EQ(state.rfind("{\"t\":", 0), 0u) << state;
  EXPECT_NE(state.find("\"mode\":\"640x480\""), std::string::npos) << state;
  EXPECT_TRUE(HandleCommand("quit", nullptr).quit);
  EXPECT_EQ(Reply("jump 3"), "{\"error\":\"unknown command jump\"}");
  // These lines get no answer at all, not even an ok, so whoever reads the replies must not wait
  // for one.
  for (const char* line : {"", "   ", "# a comment", "\r"}) {
    Outcome nothing = HandleCommand(line, nullptr);
    EXPECT_EQ(nothing.reply, "") << line;
    EXPECT_FALSE(nothing.quit || nothing.run_ns) << line;
  }
  // The carriage return must go before the name is looked up, or it would count as part of the
  // key.
  EXPECT_EQ(Reply("key a\r"), kOk);  // a script with DOS line ends
  EXPECT_EQ(DrainKeys(), std::vector<std::string>{"a"});
}

}  // namespace
