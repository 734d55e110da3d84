// The highscore table and its file: parsing, formatting, the insertion rule and the atomic write.
#include "pages/highscore_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "machine/numbers.h"

namespace pages {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits the bytes into lines ended by CR LF, a lone LF or a lone CR; a last line without its
// end counts too. Lines are cut to kMaxLineBytes.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(bytes.substr(start, std::min(i - start, kMaxLineBytes)));
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < bytes.size()) {
    lines.push_back(bytes.substr(start, std::min(bytes.size() - start, kMaxLineBytes)));
  }
  return lines;
}

// One field of a line: blanks before it skipped, a comma ends it.
std::string_view Field(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  const size_t comma = line.find(',');
  if (comma != std::string_view::npos) line = line.substr(0, comma);
  return line;
}

// A score line reads as a number when its field has digits where TextValue looks for them.
bool ReadsAsNumber(std::string_view field) {
  size_t i = 0;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  if (i < field.size() && field[i] >= '0' && field[i] <= '9') return true;
  return i + 1 < field.size() && field[i] == '.' && field[i + 1] >= '0' && field[i + 1] <= '9';
}

}  // namespace

HighscoreTable ParseHighscores(std::string_view bytes) {
  if (bytes.size() > kMaxFileBytes) bytes = bytes.substr(0, kMaxFileBytes);
  HighscoreTable table{};
  const std::vector<std::string_view> lines = SplitLines(bytes);
  for (size_t i = 0; i < static_cast<size_t>(kHighscoreEntries); ++i) {
    if (2 * i >= lines.size()) break;
    table[i].name = std::string(Field(lines[2 * i]));
    if (2 * i + 1 >= lines.size()) break;  // a name without its score line: the score stays 0
    const std::string_view score = Field(lines[2 * i + 1]);
    table[i].score = ClampScore(platform::TextValue(score));
    if (ReadsAsNumber(score)) table[i].scoreText = std::string(lines[2 * i + 1]);
  }
  return table;
}

std::string FormatHighscores(const HighscoreTable& table) {
  std::string out;
  for (const HighscoreEntry& entry : table) {
    out += entry.name;
    out += "\r\n";
    if (entry.scoreText.empty()) {
      out += platform::NumberText(entry.score);  // blank or minus sign, then the digits
      out += " \r\n";
    } else {
      out += entry.scoreText;
      out += "\r\n";
    }
  }
  return out;
}

std::string CleanName(std::string_view name) {
  std::string out;
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127 || ch == '"' || ch == ',') continue;
    out.push_back(ch);
  }
  if (out.size() > kMaxNameLength) out.resize(kMaxNameLength);
  return out;
}

int32_t ClampScore(double score) {
  if (std::isnan(score)) return 0;
  if (score <= kMinScore) return kMinScore;
  if (score >= kMaxScore) return kMaxScore;
  return static_cast<int32_t>(std::nearbyint(score));  // to nearest, ties to even
}

double ScoreValue(const HighscoreEntry& entry) {
  if (entry.scoreText.empty()) return entry.score;
  const double value = platform::TextValue(Field(entry.scoreText));
  if (std::isnan(value)) return 0;
  return std::clamp(value, double{kMinScore}, double{kMaxScore});
}

int InsertionRow(const HighscoreTable& table, int32_t points) {
  for (int i = 0; i < kHighscoreEntries; ++i) {
    if (ScoreValue(table[static_cast<size_t>(i)]) < points) return i + 1;
  }
  return 0;
}

void InsertEntry(HighscoreTable& table, int row, std::string name, int32_t score) {
  if (row < 1 || row > kHighscoreEntries) return;
  const size_t at = static_cast<size_t>(row - 1);
  for (size_t i = table.size() - 1; i > at; --i) table[i] = std::move(table[i - 1]);
  table[at].name = std::move(name);
  table[at].score = score;
  table[at].scoreText.clear();
}

TableRead ReadHighscoreFile(const std::string& path, HighscoreTable& table, std::string* error) {
  table = HighscoreTable{};
  auto unreadable = [error](const std::string& cause) {
    if (error) *error = cause;
    return TableRead::Unreadable;
  };
  // Only a regular file is read: a FIFO would block the open or the read, a device may never
  // end. The open does not wait, and what it opened is checked again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // No file, or a folder above it missing or a plain file.
    if (errno == ENOENT || errno == ENOTDIR) return TableRead::Missing;
    return unreadable(std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return unreadable("not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unreadable(std::strerror(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return unreadable("not a regular file");
  }
  std::string bytes(kMaxFileBytes, '\0');
  size_t got = 0;
  int failed = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  table = ParseHighscores(bytes);
  if (failed != 0) return unreadable(std::strerror(failed));
  return TableRead::Read;
}

bool WriteHighscoreFile(const std::string& path, const HighscoreTable& table, std::string* error) {
  const std::string cause = platform::WriteFileAtomically(path, FormatHighscores(table));
  if (error) *error = cause;
  return cause.empty();
}

}  // namespace pages
