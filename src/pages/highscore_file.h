// The highscore table and its file: parsing, formatting, the insertion rule and the atomic write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pages {

constexpr int kHighscoreEntries = 10;
constexpr size_t kMaxNameLength = 12;
// Scores read from the file are kept within the signed 32-bit range; negative ones keep their
// sign. The longest score text ("-2147483648") still fits the widest panel.
constexpr int32_t kMinScore = INT32_MIN;
constexpr int32_t kMaxScore = INT32_MAX;
// A damaged file is read only this far, and each of its lines only this far.
constexpr size_t kMaxFileBytes = 64 * 1024;
constexpr size_t kMaxLineBytes = 255;

inline constexpr const char* kHighscoreFileName = "vorkat.hsc";

struct HighscoreEntry {
  std::string name;   // empty for an empty entry; as the file holds it
  int32_t score = 0;  // 0 for an empty entry; the shown score
  // The score line as the file holds it when it reads as a number ("3.5" stays "3.5" in a
  // rewrite); "" for an entry written from `score`.
  std::string scoreText;
};

// Rows 1..10 of the table, best first; index 0 is row 1.
using HighscoreTable = std::array<HighscoreEntry, kHighscoreEntries>;

// Reads the table from the file's bytes: name and score lines in pairs, at most ten entries;
// whatever cannot be read stays empty. Names are kept as stored (blanks before them and
// anything from a comma on dropped), score lines that read as numbers byte for byte. Never
// fails.
HighscoreTable ParseHighscores(std::string_view bytes);

// The file's bytes for the table: ten name/score line pairs, each line ended by CR LF, the
// score as the file held it or else written as PrintNumber writes it (" 150 ").
std::string FormatHighscores(const HighscoreTable& table);

// A name made safe for the line format: double quotes, commas and control characters removed,
// at most 12 characters. Blanks stay where the player typed them.
std::string CleanName(std::string_view name);

// Keeps a score within kMinScore..kMaxScore, rounded to the nearest integer (NaN gives 0).
int32_t ClampScore(double score);

// The exact value of an entry's score (3.5 for a stored "3.5"), for the order of the rows.
double ScoreValue(const HighscoreEntry& entry);

// The row (1..10) that `points` earn: the first row whose score is less; 0 when none does.
// Equal scores therefore go below the existing ones.
int InsertionRow(const HighscoreTable& table, int32_t points);

// Moves rows `row`..9 one down (row 10 is lost) and puts the entry into `row` (1..10).
void InsertEntry(HighscoreTable& table, int row, std::string name, int32_t score);

enum class TableRead : uint8_t { Read, Missing, Unreadable };

// Reads at most the first kMaxFileBytes of `path`. Missing when there is no such file (the
// table is then empty); Unreadable, with the cause in `error` when given, when the file exists
// but cannot be opened or read or is not a regular file (a FIFO or a device is never waited
// on): `table` then holds what could be read.
TableRead ReadHighscoreFile(const std::string& path, HighscoreTable& table,
                            std::string* error = nullptr);

// Writes the table to `path` without ever leaving a partial file (platform::AtomicFile): a
// fresh temporary file beside the file (beside its target for a symlink), flushed to disk and
// renamed over it, with the old file's permissions. False, with `path` unchanged and the cause
// in `error` when given, when any step fails, when `path` is not a regular file, or when this
// user may not write the existing file.
bool WriteHighscoreFile(const std::string& path, const HighscoreTable& table,
                        std::string* error = nullptr);

}  // namespace pages
