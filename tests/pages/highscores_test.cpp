// The highscore screen: name entry, the table's rows and panel, the file it leaves, failures.
#include "pages/highscores.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "board/score_board.h"
#include "hud/score_panel.h"
#include "machine/error_policy.h"
#include "machine/introspection.h"
#include "machine/numbers.h"
#include "support/screen_fixture.h"

namespace {

using screen_support::GraphicsText;
using screen_support::kSecond;
using screen_support::Pixel;
using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::WriteBytes;

constexpr int kTableColour = 6;
constexpr int kNewEntryColour = 14;

std::string EmptyEntries(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\r\n 0 \r\n";
  return out;
}

// The text of a table row from column 30: the name, the score from column 43.
std::string ExpectedRow(const std::string& name, long score) {
  std::string row = name;
  row.resize(13, ' ');
  row += platform::NumberText(score) + " ";
  row.resize(20, ' ');
  return row;
}

// Scores 1000, 900, ..., 100 for p1..p10.
std::string FullFile() {
  std::string out;
  for (int i = 0; i < 10; ++i)
    out += "p" + std::to_string(i + 1) + "\r\n " + std::to_string(1000 - 100 * i) + " \r\n";
  return out;
}

class HighscoresTest : public screen_support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::SetMode(platform::Mode::ModeText80x25);
    platform::SetMode(platform::Mode::Mode640x480);
    board::ScoreBoard.points = 0;
    backend_.on_key_wait = [this] {
      if (prompt_.empty()) prompt_ = GraphicsText(10, 30, 6, kTableColour);
    };
  }
  void TearDown() override {
    board::ScoreBoard.points = 0;
    ScreenTest::TearDown();
  }
  // Runs the table for `points`, typing `name` and Enter when a place is earned, then one key
  // to leave; every key is used up.
  void Run(int32_t points, const std::string& name, bool earns_place = true) {
    board::ScoreBoard.points = points;
    prompt_.clear();
    if (earns_place) {
      backend_.Text(name);
      backend_.Keys({"\r"});
    }
    backend_.Keys({"q"}, 2 * kSecond);
    pages::ShowHighscores();
    EXPECT_TRUE(backend_.keys_.empty());
    EXPECT_EQ(platform::QueuedKeys(), 0);
  }
  // The name and score columns of table row i (1..10) in `colour`.
  static std::string Row(int i, int colour) { return GraphicsText(2 * i + 6, 30, 20, colour); }

  ScratchDirectory dir_;
  std::string prompt_;
};

TEST_F(HighscoresTest, FirstRunAsksForTheNameAndWritesOneEntry) {
  Run(150, "Bob");
  EXPECT_EQ(prompt_, "Name: ");
  EXPECT_EQ(ReadBytes("vorkat.hsc"), "Bob\r\n 150 \r\n" + EmptyEntries(9));
  EXPECT_EQ(Row(1, kNewEntryColour), ExpectedRow("Bob", 150));
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(Row(i, kTableColour), std::string(20, ' ')) << i;
  EXPECT_TRUE(platform::ErrorHandlerInstalled());
  EXPECT_EQ(platform::ScreenName(), "highscores");
  EXPECT_NE(platform::StateJson().find("\"highscores\":[{\"name\":\"Bob\",\"score\":150},"),
            std::string::npos);
}

TEST_F(HighscoresTest, TheNewEntryPulsesUntilAKey) {
  Run(150, "Bob");
  // Two seconds of frames after the name: colour 14 has left black behind.
  const auto& reg = platform::GetScreen().palette[kNewEntryColour];
  EXPECT_GT(reg[0] + reg[1] + reg[2], 0);
}

TEST_F(HighscoresTest, EqualScoreStaysOutAndOnePointMoreReplacesTheTenth) {
  WriteBytes("vorkat.hsc", FullFile());
  Run(100, "", false);
  EXPECT_TRUE(prompt_.empty());  // no place: no prompt
  EXPECT_EQ(ReadBytes("vorkat.hsc"), FullFile());

  Run(101, "Tim");
  EXPECT_EQ(prompt_, "Name: ");
  std::string expected = FullFile();
  expected.replace(expected.find("p10\r\n 100 "), 10, "Tim\r\n 101 ");
  EXPECT_EQ(ReadBytes("vorkat.hsc"), expected);
  EXPECT_EQ(Row(9, kTableColour), ExpectedRow("p9", 200));
  EXPECT_EQ(Row(10, kNewEntryColour), ExpectedRow("Tim", 101));
}

// Another program may write the table while a name is typed (it is not kept waiting): the table
// is read again before the entry goes in, and both entries are kept.
TEST_F(HighscoresTest, TheFileIsFreeWhileANameIsTypedAndReadAgainAfter) {
  WriteBytes("vorkat.hsc", "Ann\r\n 300 \r\n" + EmptyEntries(9));
  std::string updates_at_prompt;
  backend_.on_key_wait = [&] {
    if (!prompt_.empty() || GraphicsText(10, 30, 6, kTableColour) != "Name: ") return;
    prompt_ = "Name: ";
    updates_at_prompt = backend_.file_updates_;
    WriteBytes("vorkat.hsc", "Ann\r\n 300 \r\nCid\r\n 200 \r\n" + EmptyEntries(8));
  };
  Run(250, "Bob");
  EXPECT_EQ(updates_at_prompt, "BE");
  EXPECT_EQ(backend_.file_updates_, "BEBE");
  EXPECT_EQ(ReadBytes("vorkat.hsc"),
            "Ann\r\n 300 \r\nBob\r\n 250 \r\nCid\r\n 200 \r\n" + EmptyEntries(7));
  EXPECT_EQ(Row(3, kTableColour), ExpectedRow("Cid", 200));
  EXPECT_EQ(Row(2, kNewEntryColour), ExpectedRow("Bob", 250));

  // Entries made meanwhile can push the new one out: then it is not entered at all.
  board::ScoreBoard.points = 0;
  WriteBytes("vorkat.hsc", "Ann\r\n 300 \r\n" + EmptyEntries(9));
  prompt_.clear();
  backend_.on_key_wait = [&] {
    if (!prompt_.empty() || GraphicsText(10, 30, 6, kTableColour) != "Name: ") return;
    prompt_ = "Name: ";
    WriteBytes("vorkat.hsc", FullFile());
  };
  Run(90, "Bob");
  EXPECT_EQ(ReadBytes("vorkat.hsc"), FullFile());
}

TEST_F(HighscoresTest, NamesAreDefaultedCutAndCleaned) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {
      {"", "anonymous"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"},
      {"\"a,b\"", "ab"},                    // inside quotes ReadLine lets the comma through
      {"\",\"", "anonymous"},               // nothing left after cleaning
      {"\"  Q  \"", "  Q  "},               // blanks kept inside quotes are stored
      {"ABCDEFGHIJK LMN", "ABCDEFGHIJK "},  // the cut may end in a blank
  };
  int32_t points = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove("vorkat.hsc");
    Run(points++, c.typed);
    EXPECT_EQ(ReadBytes("vorkat.hsc").substr(0, c.stored.size() + 2), c.stored + "\r\n");
  }
}

TEST_F(HighscoresTest, NegativeScoresKeepTheirSignAndLetLowPointsIn) {
  WriteBytes("vorkat.hsc", "low\r\n-5 \r\n");
  Run(-3, "neg");  // a game that lost points still beats -5
  EXPECT_EQ(prompt_, "Name: ");
  EXPECT_EQ(ReadBytes("vorkat.hsc"), "neg\r\n-3 \r\nlow\r\n-5 \r\n" + EmptyEntries(8));
  EXPECT_EQ(Row(1, kNewEntryColour), ExpectedRow("neg", -3));
  Run(0, "z");  // 0 points enter above the negative scores
  EXPECT_EQ(prompt_, "Name: ");
  EXPECT_EQ(ReadBytes("vorkat.hsc"), "z\r\n 0 \r\nneg\r\n-3 \r\nlow\r\n-5 \r\n" + EmptyEntries(7));
}

TEST_F(HighscoresTest, TheStateGivesTheNamesInUnicode) {
  Run(150, "B\x81\xe1");  // typed in code page 437: u with diaeresis, sharp s
  EXPECT_EQ(ReadBytes("vorkat.hsc").substr(0, 5), "B\x81\xe1\r\n");
  const std::string state = platform::StateJson();
  EXPECT_NE(state.find("\"highscores\":[{\"name\":\"Büß\",\"score\":150},"), std::string::npos)
      << state;
}

TEST_F(HighscoresTest, AFifoInTheFilesPlaceShowsTheTableAndLosesTheEntry) {
  ASSERT_EQ(::mkfifo("vorkat.hsc", 0644), 0);
  Run(150, "Bob");
  // Nothing could be read, and the entry that could not be saved is not shown either.
  EXPECT_EQ(Row(1, kNewEntryColour), std::string(20, ' '));
  struct stat st {};
  ASSERT_EQ(::lstat("vorkat.hsc", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(platform::ErrorFlag);
}

TEST_F(HighscoresTest, FromTheMenuNothingIsAskedAndTheFileStaysAsItWas) {
  WriteBytes("vorkat.hsc", FullFile());
  Run(0, "", false);
  EXPECT_TRUE(prompt_.empty());
  EXPECT_EQ(ReadBytes("vorkat.hsc"), FullFile());
  EXPECT_EQ(Row(1, kTableColour), ExpectedRow("p1", 1000));
  // Without a new entry colour 14 is never used on the screen.
  EXPECT_EQ(screen_support::CountColour(0, 0, 639, 479, kNewEntryColour), 0);
}

TEST_F(HighscoresTest, TheTopScoreWidensThePanel) {
  struct Case {
    std::string file;
    int right;
    int title_column;
  };
  const Case cases[] = {
      {EmptyEntries(10), 408, 26},
      {"a\r\n 150 \r\n" + EmptyEntries(9), 426, 27},
      {"a\r\n 9999 \r\n" + EmptyEntries(9), 426, 27},
      {"a\r\n 10000 \r\n" + EmptyEntries(9), 444, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    WriteBytes("vorkat.hsc", c.file);
    Run(0, "", false);
    EXPECT_EQ(Pixel(c.right, 240), 7);       // the panel's outline
    EXPECT_EQ(Pixel(c.right + 3, 240), 12);  // the dark right strip
    EXPECT_EQ(Pixel(c.right + 6, 240), 15);  // the outer outline
    EXPECT_EQ(Pixel(174, 240), 11);          // the light left strip
    EXPECT_EQ(Pixel(300, 47), 11);           // the light top strip
    EXPECT_EQ(Pixel(300, 433), 12);          // the dark bottom strip
    EXPECT_EQ(GraphicsText(5, c.title_column, 1, 1), "-");
    EXPECT_EQ(GraphicsText(5, c.title_column + 2, 5, 3), " H I ");
  }
}

TEST_F(HighscoresTest, TheTextureCoversTheScreenOutsideThePanel) {
  Run(0, "", false);
  // Tiles reach the right and bottom edges; their off-screen neighbours were skipped.
  for (int colour : {Pixel(639, 479), Pixel(0, 0), Pixel(600, 20), Pixel(20, 460)}) {
    EXPECT_GE(colour, 0);
    EXPECT_LE(colour, 5);
  }
  EXPECT_GT(screen_support::g_failures, 0);  // those tiles, reported and skipped
  // The tiles repeat every 80 pixels.
  EXPECT_EQ(Pixel(85, 5), Pixel(5, 5));
  EXPECT_EQ(Pixel(565, 405), Pixel(5, 5));
  const auto& pal = platform::GetScreen().palette;
  EXPECT_EQ(pal[0][0], 20);
  EXPECT_EQ(pal[5][2], 63);
}

TEST_F(HighscoresTest, DamagedFilesNeverStopTheTable) {
  std::string junk;
  for (int i = 0; i < (1 << 20); ++i) junk.push_back(static_cast<char>((i * 2654435761u) >> 24));
  const std::string cases[] = {
      junk,
      std::string(200'000, 'n'),
      "a\r\n-5\r\nb\r\n 99999999999999\r\nc",
      "only\r\n 30 ",
  };
  for (const std::string& bytes : cases) {
    WriteBytes("vorkat.hsc", bytes);
    Run(1, "z");
    const std::string after = ReadBytes("vorkat.hsc");
    // Whatever was there, the file is now ten clean line pairs.
    int lines = 0;
    for (size_t i = 0; i + 1 < after.size(); ++i) lines += after[i] == '\r' && after[i + 1] == '\n';
    EXPECT_EQ(lines, 20);
    EXPECT_NE(after.find("z\r\n 1 \r\n"), std::string::npos);
  }
}

TEST_F(HighscoresTest, AnUnwritableFileShowsTheTableAndLosesTheEntry) {
  std::filesystem::create_directory("vorkat.hsc");  // cannot be replaced by any user
  Run(150, "Bob");
  EXPECT_EQ(Row(1, kNewEntryColour), std::string(20, ' '));
  EXPECT_TRUE(std::filesystem::is_directory("vorkat.hsc"));
  EXPECT_TRUE(platform::ErrorFlag);
}

TEST_F(HighscoresTest, AReadOnlyDirectoryShowsTheTableAndLosesTheEntry) {
  WriteBytes("vorkat.hsc", FullFile());
  ::chmod(".", 0555);
  if (::access(".", W_OK) == 0) {
    ::chmod(".", 0755);
    GTEST_SKIP() << "this user may write to read-only directories";
  }
  Run(5000, "Ann");
  ::chmod(".", 0755);
  EXPECT_EQ(Row(1, kNewEntryColour), ExpectedRow("Ann", 5000));
  EXPECT_EQ(ReadBytes("vorkat.hsc"), FullFile());
}

TEST_F(HighscoresTest, ATableThatCannotBeReadIsNeverReplaced) {
  // A table this user may not read, in a folder the user owns (and could replace it in).
  WriteBytes("vorkat.hsc", FullFile());
  ASSERT_EQ(::chmod("vorkat.hsc", 0200), 0);
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(".", kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chown("vorkat.hsc", ::geteuid() == 0 ? kNobody : ::geteuid(), -1), 0);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err < 0 || ::dup2(err, 2) < 0) ::_exit(3);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(3);
    if (::access("vorkat.hsc", R_OK) == 0) ::_exit(4);  // this user may read it after all
    Run(5000, "Ann");
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "this user may read any file";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::chmod("vorkat.hsc", 0600);
  EXPECT_EQ(ReadBytes("vorkat.hsc"), FullFile());
  EXPECT_EQ(ReadBytes("stderr.txt"),
            "vorkat: cannot read the highscore table vorkat.hsc: Permission denied; it is left as "
            "it is\n");
}

TEST_F(HighscoresTest, AVisitThatAddsNoEntryLeavesAHandEditedFileAlone) {
  const std::string edited = "A name longer than twelve\r\n 5.5 \r\ntab\tbed\r\n3.5";
  WriteBytes("vorkat.hsc", edited);
  Run(0, "", false);
  EXPECT_EQ(ReadBytes("vorkat.hsc"), edited);
  // An entry keeps the rest as it was: 4 points go above the stored 3.5.
  Run(4, "new");
  EXPECT_EQ(
      ReadBytes("vorkat.hsc"),
      "A name longer than twelve\r\n 5.5 \r\nnew\r\n 4 \r\ntab\tbed\r\n3.5\r\n" + EmptyEntries(7));
}

}  // namespace
