// Recordings a real run cannot make end a replay at once; typed keys, odd tables and files
// that cannot be written are recorded safely; a replay never writes outside its scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "replay/recording.h"
#include "replay/replay_support.h"
#include "support/bench_run.h"

namespace {

using replay_support::Outcome;
using replay_support::ReadFile;
using replay_support::RunVorkat;
using replay_support::WriteFile;

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Through the intro, the title and the menu into a game, one fast drop (a point), Esc, Enter
// on the score box: the table asks for a name.
const std::string kToThePrompt =
    "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\nkey 0\nrun 3\n"
    "key Esc\nrun 10\nkey Enter\nrun 2\n";

// The recording of a bench run of `script`.
std::string Record(const std::string& name, const std::string& script) {
  const std::string dir = bench_support::TempDir("record-safety-" + name);
  const Outcome run = RunVorkat(dir, "--headless --record r.vkr", script);
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFile(dir + "/r.vkr");
}

// A recorded game that ends at the name prompt (`quit` there, inside a wait).
const std::string& RecordedGame() {
  static const std::string file = Record("game", kToThePrompt + "quit\n");
  return file;
}

// A recorded run that the program ends by itself (the game's quit key).
const std::string& RecordedQuit() {
  static const std::string file =
      Record("quit",
             "key Esc\nrun 1\nkey x\nkey x\nrun 1\nkey Enter\nrun 1\nkey x\nrun 4\n"
             "key t\nrun 5\nquit\n");
  return file;
}

// The recording changed by `change` and written again with good checksums.
std::string Changed(const std::function<void(platform::Recording&)>& change,
                    const std::string& file = RecordedGame()) {
  std::string reason;
  auto rec = platform::ParseRecording(file, &reason);
  EXPECT_TRUE(rec.has_value()) << reason;
  if (!rec) return "";
  change(*rec);
  return platform::FormatRecording(*rec);
}

TEST(RecordSafety, KeysTypedWithTextAreRecordedAndReplay) {
  const std::string dir = bench_support::TempDir("record-safety-text");
  // More than the queue holds: the rest waits and follows as the program takes keys.
  const std::string script =
      kToThePrompt + "text abcdefghijklmnopqrstuvwxyz\nrun 1\nkey Enter\nrun 2\nstate\nquit\n";
  const Outcome recorded = RunVorkat(dir, "--headless --record t.vkr", script);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string state = recorded.out.substr(recorded.out.rfind("{\"t\""));
  ASSERT_NE(state.find("{\"name\":\"abcdefghijkl\",\"score\":1}"), std::string::npos) << state;
  const std::string other = bench_support::TempDir("record-safety-text-replay");
  const Outcome replayed = RunVorkat(other, "--headless --replay '" + dir + "/t.vkr'", "state\n");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(replayed.out.substr(0, replayed.out.find('\n')), state.substr(0, state.find('\n')));
}

TEST(RecordSafety, RecordingsNoRealRunMakesEndTheReplayWithStatusTwo) {
  const struct {
    const char* what;
    std::function<void(platform::Recording&)> change;
    const char* message;
  } cases[] = {
      {"a start clock of 2^63-1 ns",
       [](platform::Recording& r) { r.clock0_ns = 9223372036854775807u; }, "start clock"},
      {"a call that moves the clock by 2^63-1 ns",
       [](platform::Recording& r) {
         for (platform::RecordedCall& call : r.calls) {
           if (!call.explicitClock) continue;
           call.clockDelta_ns = 9223372036854775807u;
           break;
         }
       },
       "cannot come from a real run"},
      // The game's fast drop turned into the boss key, whose wait for a key has no deadline.
      {"a key changed into F10",
       [](platform::Recording& r) {
         for (std::string& key : r.keys) {
           if (key != "0") continue;
           key = std::string{'\0', 68};
           break;
         }
       },
       "cannot come from a real run"},
  };
  const std::string dir = bench_support::TempDir("record-safety-hostile");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir + "/h.vkr", Changed(c.change));
    const Outcome run = RunVorkat(dir, "--headless --replay h.vkr", "state\nquit\n");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(RecordSafety, AReplayNeverWritesOutsideItsScratchFolderAndRemovesIt) {
  const std::string dir = bench_support::TempDir("record-safety-scratch");
  const std::string scratch = dir + "/tmp";
  std::filesystem::create_directory(scratch);
  const std::string table = "Keep\r\n 900 \r\nMine\r\n 800 \r\n";
  WriteFile(dir + "/vorkat.hsc", table);
  WriteFile(dir + "/g.vkr", RecordedGame());
  // The recording ends at the name prompt: after the hand-over the live bench enters a name.
  const Outcome run = RunVorkat(dir, "--headless --replay g.vkr",
                                "text RECORDED\nkey Enter\nrun 2\nstate\nshot after.png\nquit\n",
                                "TMPDIR='" + scratch + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("{\"name\":\"RECORDED\",\"score\":1}"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(dir + "/vorkat.hsc"), table);
  EXPECT_TRUE(std::filesystem::exists(dir + "/after.png"));  // the bench's own files land here
  EXPECT_TRUE(std::filesystem::is_empty(scratch));

  // A replay that finds the recorded run ended otherwise removes its folder too.
  WriteFile(dir + "/x.vkr",
            Changed([](platform::Recording& r) { r.exitStatus = 3; }, RecordedQuit()));
  const Outcome other =
      RunVorkat(dir, "--headless --replay x.vkr", "state\nquit\n", "TMPDIR='" + scratch + "'");
  EXPECT_EQ(other.status, 2) << other.err;
  EXPECT_TRUE(std::filesystem::is_empty(scratch));
}

TEST(RecordSafety, AFifoTableIsNeverWaitedOnWhileRecording) {
  const std::string dir = bench_support::TempDir("record-safety-fifo");
  ASSERT_EQ(::mkfifo((dir + "/vorkat.hsc").c_str(), 0644), 0);
  const Outcome run = RunVorkat(dir, "--headless --record f.vkr", "run 1\nquit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(dir + "/f.vkr").find("\nfile vorkat.hsc - ~"), std::string::npos);
}

TEST(RecordSafety, AFileThatCannotBeRecordedIsAnErrorAtTheStart) {
  const std::string dir = bench_support::TempDir("record-safety-folder");
  std::filesystem::create_directory(dir + "/folder");
  const Outcome run = RunVorkat(dir, "--headless --record folder", "run 1\nquit\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vorkat: --record: cannot record to folder: not a regular file\n");
  EXPECT_EQ(run.out, "");  // nothing ran
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder"));
}

TEST(RecordSafety, AFailedWriteOfTheRecordingIsStatusOneAndItsPartReplays) {
  const std::string dir = bench_support::TempDir("record-safety-full");
  // Files of at most a few KiB: the recording of a game runs out of room inside a line.
  const Outcome run =
      RunVorkat(dir, "--headless --record r.vkr",
                kToThePrompt + "text full\nkey Enter\nrun 2\nquit\n", "trap '' XFSZ; ulimit -f 4;");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write r.vkr.part"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/r.vkr"));
  const std::string part = ReadFile(dir + "/r.vkr.part");
  ASSERT_GT(part.size(), 1000u);
  ASSERT_LE(part.size(), 4096u);
  ASSERT_NE(part.back(), '\n');  // cut inside a line
  const Outcome replayed = RunVorkat(dir, "--headless --replay r.vkr.part", "state\nquit\n");
  EXPECT_EQ(replayed.status, 2) << replayed.err;
  EXPECT_NE(replayed.err.find("cut short"), std::string::npos) << replayed.err;
  EXPECT_NE(replayed.out.find("\"screen\":"), std::string::npos);
}

}  // namespace
