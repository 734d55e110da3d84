// The highscore file format, the insertion rule, the name and score cuts and damaged files.
#include "pages/highscore_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/screen_fixture.h"

namespace {

using pages::HighscoreTable;
using pages::TableRead;
using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::WriteBytes;

const std::string kEmptyEntry = "\r\n 0 \r\n";

std::string EmptyEntries(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kEmptyEntry;
  return out;
}

// Runs `step` in a child process and reports whether it returned true within `timeout_s`; a
// child that hangs is killed. Keeps a blocking open from hanging the test program itself.
bool InChild(const std::function<bool()>& step, double timeout_s = 10) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(step() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the step did not finish within " << timeout_s << " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As InChild, but the step runs as an unprivileged user (nobody) when the tests run as root,
// who may write any file. The working directory is handed to that user.
bool AsUnprivilegedUser(const std::function<bool()>& step) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0 && ::chown(".", kNobody, kNobody) != 0) return false;
  return InChild([&] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      return false;
    return step();
  });
}

int FilesIn(const std::filesystem::path& dir) {
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
  return files;
}

// A full table with the scores 1000, 900, ..., 100 and the names p1..p10.
HighscoreTable FullTable() {
  HighscoreTable table;
  for (int i = 0; i < 10; ++i)
    table[static_cast<size_t>(i)] = {"p" + std::to_string(i + 1), 1000 - 100 * i, ""};
  return table;
}

TEST(HighscoreFile, OneEntryAndNineEmptyOnesByteForByte) {
  HighscoreTable table;
  table[0] = {"Bob", 150, ""};
  EXPECT_EQ(pages::FormatHighscores(table), "Bob\r\n 150 \r\n" + EmptyEntries(9));
  EXPECT_EQ(pages::FormatHighscores(HighscoreTable{}), EmptyEntries(10));
}

TEST(HighscoreFile, WhatIsWrittenReadsBackTheSame) {
  const HighscoreTable table = FullTable();
  const std::string bytes = pages::FormatHighscores(table);
  const HighscoreTable back = pages::ParseHighscores(bytes);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(back[i].name, table[i].name);
    EXPECT_EQ(back[i].score, table[i].score);
  }
  EXPECT_EQ(pages::FormatHighscores(back), bytes);
}

TEST(HighscoreFile, EqualScoresGoBelowAndOnePointMoreReplacesTheTenth) {
  const HighscoreTable table = FullTable();
  EXPECT_EQ(pages::InsertionRow(table, 100), 0);  // equal to the tenth: no place
  EXPECT_EQ(pages::InsertionRow(table, 101), 10);
  EXPECT_EQ(pages::InsertionRow(table, 500), 7);  // below the existing 500
  EXPECT_EQ(pages::InsertionRow(table, 5000), 1);
  EXPECT_EQ(pages::InsertionRow(HighscoreTable{}, 0), 0);  // 0 points never enter
  EXPECT_EQ(pages::InsertionRow(HighscoreTable{}, 1), 1);

  HighscoreTable t = table;
  pages::InsertEntry(t, 7, "new", 500);
  EXPECT_EQ(t[5].name, "p6");
  EXPECT_EQ(t[6].name, "new");
  EXPECT_EQ(t[7].name, "p7");
  EXPECT_EQ(t[9].name, "p9");  // p10 is lost
}

TEST(HighscoreFile, NamesAreMadeSafeForTheLineFormat) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {
      {"Bob", "Bob"},
      {"a,b", "ab"},                           // a comma would end the field
      {"say \"hi\"", "say hi"},                // quotes would start a quoted field
      {std::string("x\0y\ty\x1b", 6), "xyy"},  // control characters
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"},
      {"  padded  ", "  padded  "},         // blanks are the player's
      {"ABCDEFGHIJK LMN", "ABCDEFGHIJK "},  // a cut that ends in a blank keeps it
      {"\",\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pages::CleanName(c.typed), c.stored) << c.typed;
}

TEST(HighscoreFile, ScoresKeepTheWhole32BitRangeWithTheirSigns) {
  EXPECT_EQ(pages::ClampScore(-5), -5);
  EXPECT_EQ(pages::ClampScore(2.5), 2);  // to nearest, ties to even
  EXPECT_EQ(pages::ClampScore(1e30), INT32_MAX);
  EXPECT_EQ(pages::ClampScore(-1e30), INT32_MIN);
  EXPECT_EQ(pages::ClampScore(std::nan("")), 0);

  HighscoreTable table;
  table[0] = {"max", INT32_MAX, ""};
  table[1] = {"a", -5, ""};
  table[2] = {"min", INT32_MIN, ""};
  const std::string bytes = pages::FormatHighscores(table);
  EXPECT_EQ(bytes, "max\r\n 2147483647 \r\na\r\n-5 \r\nmin\r\n-2147483648 \r\n" + EmptyEntries(7));
  const HighscoreTable back = pages::ParseHighscores(bytes);
  EXPECT_EQ(back[0].score, INT32_MAX);
  EXPECT_EQ(back[1].score, -5);
  EXPECT_EQ(back[2].score, INT32_MIN);
}

TEST(HighscoreFile, DamagedFilesKeepWhatParses) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string first_name;
    int32_t first_score;
    std::string last_name;  // entry 10
    int32_t last_score;
  };
  constexpr int32_t kUnchecked = -1;  // whatever it reads as
  const std::string long_line(10'000, 'x');
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  const Case cases[] = {
      {"empty file", "", "", 0, "", 0},
      {"fewer than ten entries", "a\r\n 5 \r\nb\r\n 4 \r\n", "a", 5, "", 0},
      {"no final line end", "a\r\n 5 ", "a", 5, "", 0},
      {"name without its score", "a\r\n 5 \r\nb", "a", 5, "", 0},
      {"bare line feeds", "a\n 5 \nb\n 4 \n", "a", 5, "", 0},
      {"bare carriage returns", "a\r 5 \r", "a", 5, "", 0},
      {"negative score", "a\r\n-700 \r\n", "a", -700, "", 0},
      {"enormous score", "a\r\n 123456789012345678901234567890 \r\n", "a", INT32_MAX, "", 0},
      {"text instead of a number", "a\r\nlots\r\n", "a", 0, "", 0},
      {"comma ends a field", "a,b,c\r\n 7,8\r\n", "a", 7, "", 0},
      {"blanks before a field", "   a b \r\n    9\r\n", "a b ", 9, "", 0},
      // Names are kept as stored: control characters, tabs and long names too.
      {"control character and tab in a name", "\x01 a\tb\r\n 9\r\n", "\x01 a\tb", 9, "", 0},
      {"overlong line", long_line + "\r\n 3 \r\n", long_line.substr(0, pages::kMaxLineBytes), 3, "",
       0},
      {"more than ten entries", pages::FormatHighscores(FullTable()) + "z\r\n 5000 \r\n", "p1",
       1000, "p10", 100},
      {"binary junk", junk, "?", kUnchecked, "?", kUnchecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HighscoreTable t = pages::ParseHighscores(c.bytes);
    for (const auto& entry : t) {
      // Whatever is read fits the line format again.
      EXPECT_LE(entry.name.size(), pages::kMaxLineBytes);
      for (char ch : entry.name) {
        EXPECT_NE(ch, '\r');
        EXPECT_NE(ch, '\n');
        EXPECT_NE(ch, ',');
      }
    }
    if (c.first_score != kUnchecked) {
      EXPECT_EQ(t[0].name, c.first_name);
      EXPECT_EQ(t[0].score, c.first_score);
      EXPECT_EQ(t[9].name, c.last_name);
      EXPECT_EQ(t[9].score, c.last_score);
    }
  }
}

TEST(HighscoreFile, AHugeFileIsReadOnlyAsFarAsItsFirst64KiB) {
  ScratchDirectory dir;
  // The first 64 KiB hold a single line; the entry after it is never reached.
  WriteBytes("vorkat.hsc", std::string(8 << 20, 'y') + "\r\nlate\r\n 99 \r\n");
  HighscoreTable t;
  ASSERT_EQ(pages::ReadHighscoreFile("vorkat.hsc", t), TableRead::Read);
  EXPECT_EQ(t[0].name, std::string(pages::kMaxLineBytes, 'y'));
  EXPECT_EQ(t[0].score, 0);
  EXPECT_EQ(t[1].name, "");
}

TEST(HighscoreFile, WritingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  WriteBytes("vorkat.hsc", "old contents");
  HighscoreTable table;
  table[0] = {"Ann", 42, ""};
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", table));
  EXPECT_EQ(ReadBytes("vorkat.hsc"), "Ann\r\n 42 \r\n" + EmptyEntries(9));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1);
  struct stat st {};
  ASSERT_EQ(::stat("vorkat.hsc", &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // an ordinary file mode, not the temporary's 0600
}

TEST(HighscoreFile, AFailedWriteLeavesTheOldFile) {
  ScratchDirectory dir;
  // A directory in the file's place cannot be replaced, even by a privileged user.
  std::filesystem::create_directory("vorkat.hsc");
  WriteBytes("vorkat.hsc/keep", "x");
  HighscoreTable t;
  EXPECT_EQ(pages::ReadHighscoreFile("vorkat.hsc", t), TableRead::Unreadable);
  EXPECT_FALSE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_TRUE(std::filesystem::is_directory("vorkat.hsc"));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST(HighscoreFile, AMissingFileReadsAsAnEmptyTable) {
  ScratchDirectory dir;
  HighscoreTable t = FullTable();
  EXPECT_EQ(pages::ReadHighscoreFile("vorkat.hsc", t), TableRead::Missing);
  EXPECT_EQ(t[0].name, "");
  EXPECT_EQ(t[0].score, 0);
}

TEST(HighscoreFile, AFifoOrDeviceIsNeitherReadNorWrittenAndNothingBlocks) {
  ScratchDirectory dir;
  ASSERT_EQ(::mkfifo("vorkat.hsc", 0644), 0);
  // Without a writer at the other end, a blocking open of the FIFO would never return.
  EXPECT_TRUE(InChild([] {
    HighscoreTable t = FullTable();
    return pages::ReadHighscoreFile("vorkat.hsc", t) == TableRead::Unreadable && t[0].score == 0;
  }));
  EXPECT_TRUE(InChild([] { return !pages::WriteHighscoreFile("vorkat.hsc", FullTable()); }));
  struct stat st {};
  ASSERT_EQ(::lstat("vorkat.hsc", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // still the FIFO, not replaced
  EXPECT_EQ(FilesIn(dir.path()), 1);

  // A character device: /dev/null reads as empty and takes any write, but is no table.
  HighscoreTable t;
  EXPECT_EQ(pages::ReadHighscoreFile("/dev/null", t), TableRead::Unreadable);
}

TEST(HighscoreFile, AReadOnlyFileInAWritableFolderIsLeftAlone) {
  ScratchDirectory dir;
  WriteBytes("vorkat.hsc", "p1\r\n 1000 \r\n");
  ASSERT_EQ(::chmod("vorkat.hsc", 0444), 0);
  EXPECT_TRUE(AsUnprivilegedUser([] {
    HighscoreTable t;
    return pages::ReadHighscoreFile("vorkat.hsc", t) == TableRead::Read && t[0].score == 1000 &&
           !pages::WriteHighscoreFile("vorkat.hsc", FullTable());
  }));
  EXPECT_EQ(ReadBytes("vorkat.hsc"), "p1\r\n 1000 \r\n");
  struct stat st {};
  ASSERT_EQ(::stat("vorkat.hsc", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(FilesIn(dir.path()), 1);
}

TEST(HighscoreFile, TheRewriteKeepsTheFilesMode) {
  ScratchDirectory dir;
  for (mode_t mode : {0600, 0640, 0666}) {
    WriteBytes("vorkat.hsc", "old");
    ASSERT_EQ(::chmod("vorkat.hsc", mode), 0);
    ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
    struct stat st {};
    ASSERT_EQ(::stat("vorkat.hsc", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST(HighscoreFile, AHandEditedFileKeepsItsNamesAndScoresInARewrite) {
  // Long names, tabs and fractions as a hand edit leaves them; blanks before a field and text
  // after a comma were never part of it.
  const std::string edited =
      "A name longer than twelve\r\n 5.5 \r\ntab\tbed\r\n3.5\r\n  x,junk\r\n 2 ,9\r\n";
  HighscoreTable t = pages::ParseHighscores(edited);
  EXPECT_EQ(t[0].name, "A name longer than twelve");
  EXPECT_EQ(t[0].score, 6);  // shown rounded
  EXPECT_EQ(t[1].name, "tab\tbed");
  EXPECT_EQ(t[2].name, "x");
  EXPECT_EQ(
      pages::FormatHighscores(t),
      "A name longer than twelve\r\n 5.5 \r\ntab\tbed\r\n3.5\r\nx\r\n 2 ,9\r\n" + EmptyEntries(7));
  // 4 points beat the stored 3.5 although it is shown as 4.
  EXPECT_EQ(pages::InsertionRow(t, 4), 2);
  EXPECT_EQ(pages::InsertionRow(t, 6), 1);
  pages::InsertEntry(t, 2, "new", 4);
  EXPECT_EQ(
      pages::FormatHighscores(t),
      "A name longer than twelve\r\n 5.5 \r\nnew\r\n 4 \r\ntab\tbed\r\n3.5\r\nx\r\n 2 ,9\r\n" +
          EmptyEntries(6));
}

TEST(HighscoreFile, ASymlinkedTableIsWrittenThroughTheLink) {
  ScratchDirectory dir;
  std::filesystem::create_directory("shared");
  WriteBytes("shared/real.hsc", "old\r\n 1 \r\n");
  ASSERT_EQ(::symlink("shared/real.hsc", "vorkat.hsc"), 0);
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_TRUE(std::filesystem::is_symlink("vorkat.hsc"));
  EXPECT_EQ(ReadBytes("shared/real.hsc"), pages::FormatHighscores(FullTable()));
  EXPECT_EQ(FilesIn("shared"), 1);  // the temporary file went beside the target, and is gone
  EXPECT_EQ(FilesIn(dir.path()), 2);
}

TEST(HighscoreFile, StaleTemporariesAreClearedAndALiveWritersOneIsKept) {
  ScratchDirectory dir;
  // What writes killed half-way leave behind, and one a live writer holds locked.
  WriteBytes(".vorkat.hsc.tmp-dead01", std::string(100'000, 'j'));
  WriteBytes(".vorkat.hsc.tmp-dead02", "j");
  WriteBytes(".vorkat.hsc.tmp-live01", "l");
  const int live = ::open(".vorkat.hsc.tmp-live01", O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_EQ(ReadBytes("vorkat.hsc"), pages::FormatHighscores(FullTable()));
  EXPECT_TRUE(std::filesystem::exists(".vorkat.hsc.tmp-live01"));
  EXPECT_EQ(FilesIn(dir.path()), 2);
  ::close(live);
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_EQ(FilesIn(dir.path()), 1);
}

TEST(HighscoreFile, AnUnreadableTableSaysWhy) {
  ScratchDirectory dir;
  WriteBytes("vorkat.hsc", "p1\r\n 1000 \r\n");
  ASSERT_EQ(::chmod("vorkat.hsc", 0200), 0);
  EXPECT_TRUE(AsUnprivilegedUser([] {
    HighscoreTable t;
    std::string cause;
    return pages::ReadHighscoreFile("vorkat.hsc", t, &cause) == TableRead::Unreadable &&
           cause == "Permission denied" && t[0].score == 0;
  }));
}

TEST(HighscoreFile, KillsDuringTheWriteLeaveAtMostOneLeftover) {
  ScratchDirectory dir;
  for (int kill = 0; kill < 30; ++kill) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) pages::WriteHighscoreFile("vorkat.hsc", FullTable());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 300 * kill));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_LE(FilesIn(dir.path()), 2);  // the table and at most one temporary file
  HighscoreTable t;
  if (std::filesystem::exists("vorkat.hsc")) {
    ASSERT_EQ(pages::ReadHighscoreFile("vorkat.hsc", t), TableRead::Read);
    EXPECT_EQ(t[9].name, "p10");  // never a partial table
  }
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_EQ(FilesIn(dir.path()), 1);
}

TEST(HighscoreFile, AWriterKilledInItsWriteNeverTouchesAnothersTable) {
  ScratchDirectory dir;
  HighscoreTable other = FullTable();
  other[0].name = "other";
  const std::string mine = pages::FormatHighscores(FullTable());
  const std::string theirs = pages::FormatHighscores(other);
  // One writer goes on writing its table; others are killed at random points of theirs.
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  const pid_t steady = ::fork();
  if (steady == 0) {
    for (;;) pages::WriteHighscoreFile("vorkat.hsc", FullTable());
  }
  for (int kill = 0; kill < 40; ++kill) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) pages::WriteHighscoreFile("vorkat.hsc", other);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 200 * kill));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string now = ReadBytes("vorkat.hsc");
    EXPECT_TRUE(now == mine || now == theirs)
        << "after kill " << kill << ": " << now.size() << " bytes";
  }
  ::kill(steady, SIGKILL);
  ::waitpid(steady, nullptr, 0);
  ASSERT_TRUE(pages::WriteHighscoreFile("vorkat.hsc", FullTable()));
  EXPECT_EQ(FilesIn(dir.path()), 1);  // what the killed writers left is cleared
}

}  // namespace
