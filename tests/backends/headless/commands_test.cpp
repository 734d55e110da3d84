// The bench's commands run against the real display and key queue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "backends/headless/audio_recording.h"
#include "backends/headless/bench_commands.h"
#include "backends/headless/png_io.h"
#include "machine/display.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "support/bench_run.h"
#include "support/fake_backend.h"

namespace {

using platform::bench::HandleCommand;
using platform::bench::Outcome;

// Feeds command lines to HandleCommand and checks both the JSON reply and the effect on the key
// queue, the screen, the random state and files, with a fake backend underneath. Commands here act
// at once and answer, while `run` hands back a span of virtual time and `quit` a flag for the
// caller to act on. The fixture sets the 640x480 mode before each test, and tests that need
// another mode switch to it themselves. Many error checks compare only the start of the reply, so
// the rest of the wording is left open.
const std::string kOk = "{\"ok\":true}";

// Runs one line without a sound recording and keeps only the reply. Tests that look at the run
// time, the quit flag or a recording call HandleCommand themselves.
std::string Reply(std::string_view line) {
  return HandleCommand(line, nullptr).reply;
}

// Takes keys until KeyPoll gives an empty string, which means that none is queued, and so leaves
// the queue empty. Special keys start with a zero byte but are two bytes long, so they do not end
// the loop.
std::vector<std::string> DrainKeys() {
  std::vector<std::string> keys;
  for (std::string k = platform::KeyPoll(); !k.empty(); k = platform::KeyPoll()) keys.push_back(k);
  return keys;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::SetMode(platform::Mode::Mode640x480);
  }
  testing_support::FakeBackend backend_;
};

TEST_F(Commands, KeyNamesDeliverTheDesktopCodes) {
  using std::string_literals::operator""s;
  struct Case {
    const char* name;
    // A std::string, because special keys start with a zero byte that would end a C string; with
    // the `s` suffix, "\0H" keeps both its bytes.
    std::string key;
  };
  // Key names match in any mix of case, as ESC, tab and RIGHT show, while a single letter keeps
  // its own case. Keypad digits give plain digits, and ░ gives its code page 437 byte, 0xB0.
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
    // Draining also empties the queue for the next case; the table has more entries than the queue
    // has places.
    EXPECT_EQ(DrainKeys(), std::vector<std::string>{c.key}) << c.name;
  }
}

TEST_F(Commands, BadKeysAnswerErrorsAndQueueNothing) {
  // In turn: no name, an unknown name, two names, a function key past F12, and a character that
  // code page 437 does not have.
  for (const char* line : {"key", "key Foo", "key a b", "key F13", "key €"}) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(Reply(line).rfind("{\"error\":", 0), 0u) << line;
  }
  EXPECT_EQ(platform::QueuedKeys(), 0);
}

// The number of typed keys waiting outside the queue, as `state` gives it.
int KeysWaiting() {
  return nlohmann::json::parse(Reply("state")).at("keysWaiting").get<int>();
}

TEST_F(Commands, TextQueuesTheRestOfTheLine) {
  // Only one space separates the command from its text; the second one is typed as a key.
  EXPECT_EQ(Reply("text  hi x"), kOk);
  EXPECT_EQ(DrainKeys(), (std::vector<std::string>{" ", "h", "i", " ", "x"}));
  EXPECT_EQ(Reply("text ░é"), kOk);
  // One key per character, not per UTF-8 byte: ░ takes three bytes in UTF-8 and é two, yet each
  // arrives as a single code page 437 byte.
  EXPECT_EQ(DrainKeys(), (std::vector<std::string>{"\xb0", "\x82"}));
  // The line is refused whole: the `a` before the bad character is not queued either.
  EXPECT_EQ(Reply("text a€").rfind("{\"error\":", 0), 0u);
  EXPECT_EQ(platform::QueuedKeys(), 0);
}

TEST_F(Commands, ALongTextWaitsAndFollowsAsTheProgramTakesKeys) {
  EXPECT_EQ(KeysWaiting(), 0);
  EXPECT_EQ(Reply("text abcdefghijklmnopqrstuvwxyz"), kOk);
  // With 15 places, the queue takes a to o and the other 11 letters wait outside it.
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity);
  EXPECT_EQ(KeysWaiting(), 26 - platform::kKeyQueueCapacity);
  EXPECT_EQ(Reply("text 0"), kOk);  // after the waiting ones
  EXPECT_EQ(platform::KeyPoll(), "a");
  // "p" takes its place in the backend's next wait, where keys arrive (and are recorded).
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity - 1);
  // Twelve keys were waiting, p to z and the 0. The one free place takes p, which leaves 11.
  platform::DeliverTypedKeys();
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity);
  EXPECT_EQ(KeysWaiting(), 11);
  std::string typed = "a";
  // Drains and refills in turn until a refill brings nothing, which shows that the order holds
  // across refills.
  for (std::vector<std::string> keys = DrainKeys(); !keys.empty(); keys = DrainKeys()) {
    for (const std::string& key : keys) typed += key;
    platform::DeliverTypedKeys();
  }
  EXPECT_EQ(typed, "abcdefghijklmnopqrstuvwxyz0");
  EXPECT_EQ(KeysWaiting(), 0);
}

TEST_F(Commands, AKeyIntoAFullQueueIsDroppedWithAnError) {
  for (int i = 0; i < platform::kKeyQueueCapacity; ++i) ASSERT_EQ(Reply("key a"), kOk);
  // Where `text` lets extra keys wait outside the queue, `key` drops its key at once and says so.
  const std::string reply = Reply("key Enter");
  EXPECT_EQ(reply.rfind("{\"error\":\"key: the key queue is full", 0), 0u) << reply;
  EXPECT_EQ(platform::QueuedKeys(), platform::kKeyQueueCapacity);
  EXPECT_EQ(DrainKeys(), std::vector<std::string>(15, "a"));  // the Enter is gone
  EXPECT_EQ(Reply("key Enter"), kOk);
}

TEST_F(Commands, TextWithoutArgumentReadsTheTextScreen) {
  // Without an argument `text` reads the screen instead of typing, so it needs a text mode.
  EXPECT_EQ(Reply("text"), "{\"error\":\"not in text mode\"}");
  platform::SetMode(platform::Mode::ModeText80x25);
  // Foreground 14 on background 1 makes attribute 1 × 16 + 14 = 30, read back for the five printed
  // cells; the sixth still has 7. The cursor counts from 1, so after five characters it stands in
  // column 6.
  platform::SetTextColours(14, 1);
  platform::Print("\xda\xc4 Hi", platform::PrintEnd::Stay);  // code page 437
  const std::string json = Reply("text");
  EXPECT_EQ(json.rfind("{\"rows\":[\"┌─ Hi   ", 0), 0u) << json;
  EXPECT_NE(json.find("\"attrs\":[[30,30,30,30,30,7,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"cursor\":{\"row\":1,\"col\":6,"), std::string::npos) << json;
}

TEST_F(Commands, RunAsksForVirtualTime) {
  Outcome run = HandleCommand("run 1.5", nullptr);
  // The time is handed to the caller, not spent here, so there is nothing to answer yet.
  EXPECT_EQ(run.reply, "");
  EXPECT_EQ(run.run_ns, 1'500'000'000u);
  EXPECT_EQ(HandleCommand("run 0", nullptr).run_ns, 0u);
  EXPECT_EQ(HandleCommand("run 0.000000001", nullptr).run_ns, 1u);
  EXPECT_EQ(HandleCommand("run 3600", nullptr).run_ns, 3'600'000'000'000u);  // an hour at most
  // Refused are a missing, negative, non-numeric or non-finite time, extra text after the number,
  // anything above an hour, and 1e400, which no double can hold.
  for (const char* line : {"run", "run -1", "run x", "run 1 2", "run nan", "run 1s", "run 3600.001",
                           "run 1e9", "run inf", "run -inf", "run -0.5", "run 1e400"}) {
    Outcome bad = HandleCommand(line, nullptr);
    EXPECT_FALSE(bad.run_ns) << line;
    EXPECT_EQ(bad.reply.rfind("{\"error\":", 0), 0u) << line;
  }
}

TEST_F(Commands, SeedSetsThe24BitState) {
  EXPECT_EQ(Reply("seed 12345"), kOk);
  EXPECT_EQ(platform::RandomState(), 12345u);
  // The largest value of 24 bits, 2^24 - 1; the next number up is refused below.
  EXPECT_EQ(Reply("seed 16777215"), kOk);
  EXPECT_EQ(platform::RandomState(), 16777215u);
  for (const char* line : {"seed", "seed 16777216", "seed -1", "seed 1.5"})
    EXPECT_EQ(Reply(line).rfind("{\"error\":", 0), 0u) << line;
  // Refused seeds leave the last accepted one in place.
  EXPECT_EQ(platform::RandomState(), 16777215u);
}

TEST_F(Commands, PixelAndPaletteReadTheLiveScreen) {
  platform::SetPixel(10, 20, 4);
  EXPECT_EQ(Reply("pixel 10 20"), "{\"attr\":4,\"rgb\":[42,0,0]}");
  // Changing the palette entry recolours the pixel without drawing it again: its attribute stays 4
  // and only the colour read for it changes.
  platform::SetPaletteEntry(4, platform::MakePaletteValue(1, 2, 3));
  EXPECT_EQ(Reply("pixel 10 20"), "{\"attr\":4,\"rgb\":[1,2,3]}");
  // A point off the screen is no error: it answers attribute -1 and a null colour. A missing
  // coordinate is one.
  EXPECT_EQ(Reply("pixel -1 5"), "{\"attr\":-1,\"rgb\":null}");
  EXPECT_EQ(Reply("pixel 1").rfind("{\"error\":", 0), 0u);
  EXPECT_EQ(
      Reply("palette").rfind("{\"registers\":[[0,0,0],[0,0,42],[0,42,0],[0,42,42],[1,2,3],", 0),
      0u);
  platform::SetMode(platform::Mode::Mode320x200);
  size_t entries = 0;
  // Counts opening brackets, one for the list and one for each register, so 256 registers give
  // 257.
  for (char c : Reply("palette")) entries += c == '[';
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
  EXPECT_EQ(image.rgb[0], 255);  // register 12: 63, 21, 21
  // Six-bit levels widen to eight bits by repeating their top bits: 21 gives 84 + 1 = 85, and 63
  // gives 252 + 3 = 255.
  EXPECT_EQ(image.rgb[1], 85);
  // Three bytes a pixel, so this is the red of column 10 in the top row, just past the box, and
  // still black.
  EXPECT_EQ(image.rgb[3 * 10], 0);

  platform::SetMode(platform::Mode::ModeText80x25);
  // 80 by 25 cells of 9 by 16 pixels.
  EXPECT_EQ(Reply("shot " + dir + "/t.png"),
            "{\"shot\":\"" + dir + "/t.png\",\"width\":720,\"height\":400}");
  EXPECT_EQ(Reply("shot " + dir + "/missing/x.png"),
            "{\"error\":\"shot: cannot write " + dir +
                "/missing/x.png: its folder: No such file or directory\"}");
  EXPECT_EQ(Reply("shot").rfind("{\"error\":", 0), 0u);
}

// The entries of a folder.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Commands, ShotAndAudioReplaceOnlyRegularFilesAndLeaveNoTemporaryFile) {
  const std::string dir = bench_support::TempDir("replace");
  platform::bench::AudioRecording recording;
  recording.AdvanceTo(10'000'000);
  std::filesystem::create_directory(dir + "/folder");
  // Making a device node takes privilege, so the device checks below run only if this worked.
  bool device = ::geteuid() == 0 && ::mknod((dir + "/full").c_str(), S_IFCHR | 0666,
                                            makedev(1, 7)) == 0;  // a copy of /dev/full
  for (const std::string command : {"shot", "audio"}) {
    SCOPED_TRACE(command);
    // Each round starts again from a three-byte file, so a larger size afterwards shows that the
    // command wrote its own content.
    std::ofstream(dir + "/old") << "old";
    ::chmod((dir + "/old").c_str(), 0600);
    const std::string ok = HandleCommand(command + " " + dir + "/old", &recording).reply;
    EXPECT_EQ(ok.rfind("{\"" + command + "\":\"" + dir + "/old\",", 0), 0u) << ok;
    EXPECT_GT(std::filesystem::file_size(dir + "/old"), 3u);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // its mode is kept

    EXPECT_EQ(
        HandleCommand(command + " " + dir + "/folder", &recording).reply,
        "{\"error\":\"" + command + ": cannot write " + dir + "/folder: not a regular file\"}");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder"));
    if (device) {
      EXPECT_EQ(
          HandleCommand(command + " " + dir + "/full", &recording).reply,
          "{\"error\":\"" + command + ": cannot write " + dir + "/full: not a regular file\"}");
      EXPECT_TRUE(std::filesystem::is_character_file(dir + "/full"));
    }
  }
  std::vector<std::string> expected = {"folder", "old"};
  // "full" sorts between "folder" and "old". A temporary file left behind would be one entry too
  // many.
  if (device) expected.insert(expected.begin() + 1, "full");
  EXPECT_EQ(Entries(dir), expected);
}

TEST_F(Commands, InAFolderThisUserMayNotWriteTheErrorNamesTheFolder) {
  const std::string dir = bench_support::TempDir("unwritable");
  // The folder may still be entered and listed, but not written.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  // The check runs in a child because giving up root cannot be undone and would affect the tests
  // that follow.
  const pid_t pid = ::fork();
  // The group is changed before the user, since after setuid the process could no longer change
  // it. Exit status 0 means the right reply, 1 a wrong one, 3 a failed set-up and 4 a folder that
  // is still writable. _exit leaves without running the exit handlers copied from the parent.
  if (pid == 0) {
    // Root may write any folder: the check runs as nobody.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    if (::chdir(dir.c_str()) != 0) ::_exit(3);
    if (::access(".", W_OK) == 0) ::_exit(4);
    const std::string reply = HandleCommand("shot x.png", nullptr).reply;
    ::_exit(reply == "{\"error\":\"shot: cannot write x.png: its folder: Permission denied\"}" ? 0
                                                                                               : 1);
  }
  int status = 0;
  // The child has to finish before the folder's mode is put back, or its write might succeed.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "this user may write any folder";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(Commands, AudioBeforeAnyRunWritesAnEmptyWav) {
  const std::string dir = bench_support::TempDir("empty-audio");
  const platform::bench::AudioRecording nothing;
  // An empty recording and no recording at all must both give a bare 44-byte header. The cast
  // gives both list entries the same type.
  for (const platform::bench::AudioRecording* recording :
       {&nothing, static_cast<const platform::bench::AudioRecording*>(nullptr)}) {
    EXPECT_EQ(HandleCommand("audio " + dir + "/e.wav", recording).reply,
              "{\"audio\":\"" + dir + "/e.wav\",\"seconds\":0}");
    EXPECT_EQ(std::filesystem::file_size(dir + "/e.wav"), 44u);
  }
}

TEST_F(Commands, EveryReplyIsValidUtf8AndEchoesOnlyAShortPrefix) {
  // One mebibyte: a reply that echoed it whole would break the 200-byte limit below.
  const std::string huge(1 << 20, 'z');
  for (const std::string& line :
       std::vector<std::string>{std::string("bogus\xff\xfe"), "key \xff", "key \xe2\x96", "\xc3(",
                                "text \xff", "bogus" + huge, "key " + huge,
                                "shot /nonexistent/" + huge + ".png", "run \xff", "pixel \xff 1"}) {
    const std::string reply = Reply(line);
    // JSON has to be valid UTF-8, so a broken byte copied from the command as it stands would make
    // the reply unreadable.
    EXPECT_TRUE(nlohmann::json::accept(reply)) << reply.substr(0, 200);
    EXPECT_LT(reply.size(), 200u) << reply.substr(0, 200);
    EXPECT_EQ(reply.rfind("{\"error\":", 0), 0u) << reply.substr(0, 200);
  }
  // The bad byte comes back as U+FFFD, the replacement character, three bytes in UTF-8.
  EXPECT_EQ(Reply("bogus\xff"), "{\"error\":\"unknown command bogus\xef\xbf\xbd\"}");
}

TEST_F(Commands, AudioWritesTheRecording) {
  const std::string dir = bench_support::TempDir("audio");
  platform::bench::AudioRecording recording;
  // With no source opened, time still records, as silence: 0.25 s is 12,000 samples, or 24,000
  // bytes.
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
  // Blank lines and comments ask for nothing, so they get no reply, no run and no quit; "\r" is a
  // blank line from a DOS file.
  for (const char* line : {"", "   ", "# a comment", "\r"}) {
    Outcome nothing = HandleCommand(line, nullptr);
    EXPECT_EQ(nothing.reply, "") << line;
    EXPECT_FALSE(nothing.quit || nothing.run_ns) << line;
  }
  EXPECT_EQ(Reply("key a\r"), kOk);  // a script with DOS line ends
  EXPECT_EQ(DrainKeys(), std::vector<std::string>{"a"});
}

}  // namespace
