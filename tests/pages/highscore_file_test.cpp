// The highscore file format, the insertion rule, the name and score cuts and damaged files.
#include "pages/highscore_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/screen_fixture.h"

namespace {

using pages::HighscoreTable;
using screen_support::ReadBytes;
using screen_support::ScratchDirectory;
using screen_support::WriteBytes;

const std::string kEmptyEntry = "\r\n 0 \r\n";

std::string EmptyEntries(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kEmptyEntry;
  return out;
}

// A full table with the scores 1000, 900, ..., 100 and the names p1..p10.
HighscoreTable FullTable() {
  HighscoreTable table;
  for (int i = 0; i < 10; ++i)
    table[static_cast<size_t>(i)] = {"p" + std::to_string(i + 1), 1000 - 100 * i};
  return table;
}

TEST(HighscoreFile, OneEntryAndNineEmptyOnesByteForByte) {
  HighscoreTable table;
  table[0] = {"Bob", 150};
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
      {"  padded  ", "padded"},
      {"\",\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pages::CleanName(c.typed), c.stored) << c.typed;
}

TEST(HighscoreFile, ScoresAreKeptWithinRange) {
  EXPECT_EQ(pages::ClampScore(-5), 0);
  EXPECT_EQ(pages::ClampScore(2.5), 2);  // to nearest, ties to even
  EXPECT_EQ(pages::ClampScore(1e30), pages::kMaxScore);
  EXPECT_EQ(pages::ClampScore(999'999'999), 999'999'999);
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
      {"negative score", "a\r\n-700 \r\n", "a", 0, "", 0},
      {"enormous score", "a\r\n 123456789012345678901234567890 \r\n", "a", pages::kMaxScore, "", 0},
      {"text instead of a number", "a\r\nlots\r\n", "a", 0, "", 0},
      {"comma ends a field", "a,b,c\r\n 7,8\r\n", "a", 7, "", 0},
      {"blanks before a field", "   a\r\n    9\r\n", "a", 9, "", 0},
      {"overlong line", long_line + "\r\n 3 \r\n", "xxxxxxxxxxxx", 3, "", 0},
      {"more than ten entries", pages::FormatHighscores(FullTable()) + "z\r\n 5000 \r\n", "p1",
       1000, "p10", 100},
      {"binary junk", junk, "?", -1, "?", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HighscoreTable t = pages::ParseHighscores(c.bytes);
    for (const auto& entry : t) {
      EXPECT_LE(entry.name.size(), pages::kMaxNameLength);
      EXPECT_GE(entry.score, 0);
      EXPECT_LE(entry.score, pages::kMaxScore);
      for (char ch : entry.name) {
        EXPECT_GE(static_cast<unsigned char>(ch), 32);
        EXPECT_NE(ch, ',');
        EXPECT_NE(ch, '"');
      }
    }
    if (c.first_score >= 0) {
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
  ASSERT_TRUE(pages::ReadHighscoreFile("vorkat.hsc", t));
  EXPECT_EQ(t[0].name, "yyyyyyyyyyyy");
  EXPECT_EQ(t[0].score, 0);
  EXPECT_EQ(t[1].name, "");
}

TEST(HighscoreFile, WritingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  WriteBytes("vorkat.hsc", "old contents");
  HighscoreTable table;
  table[0] = {"Ann", 42};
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
  EXPECT_FALSE(pages::ReadHighscoreFile("vorkat.hsc", t));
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
  EXPECT_FALSE(pages::ReadHighscoreFile("vorkat.hsc", t));
  EXPECT_EQ(t[0].name, "");
  EXPECT_EQ(t[0].score, 0);
}

}  // namespace
