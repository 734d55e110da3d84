// The highscore table and its file: parsing, formatting, the insertion rule and the atomic write.
#include "pages/highscore_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

// The directory part of `path` ("." for a bare file name), for the temporary file.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

HighscoreTable ParseHighscores(std::string_view bytes) {
  if (bytes.size() > kMaxFileBytes) bytes = bytes.substr(0, kMaxFileBytes);
  HighscoreTable table{};
  const std::vector<std::string_view> lines = SplitLines(bytes);
  for (size_t i = 0; i < static_cast<size_t>(kHighscoreEntries); ++i) {
    if (2 * i >= lines.size()) break;
    // Blanks that stood behind a character the cleaning drops are skipped too, as a later
    // read of the rewritten file would skip them.
    const std::string name = CleanName(Field(lines[2 * i]));
    const size_t first = name.find_first_not_of(" \t");
    table[i].name = first == std::string::npos ? std::string() : name.substr(first);
    if (2 * i + 1 >= lines.size()) break;  // a name without its score line: the score stays 0
    table[i].score = ClampScore(platform::TextValue(Field(lines[2 * i + 1])));
  }
  return table;
}

std::string FormatHighscores(const HighscoreTable& table) {
  std::string out;
  for (const HighscoreEntry& entry : table) {
    out += entry.name;
    out += "\r\n";
    out += platform::NumberText(entry.score);  // blank or minus sign, then the digits
    out += " \r\n";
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

int InsertionRow(const HighscoreTable& table, int32_t points) {
  for (int i = 0; i < kHighscoreEntries; ++i) {
    if (table[static_cast<size_t>(i)].score < points) return i + 1;
  }
  return 0;
}

void InsertEntry(HighscoreTable& table, int row, std::string name, int32_t score) {
  if (row < 1 || row > kHighscoreEntries) return;
  const size_t at = static_cast<size_t>(row - 1);
  for (size_t i = table.size() - 1; i > at; --i) table[i] = std::move(table[i - 1]);
  table[at].name = std::move(name);
  table[at].score = score;
}

bool ReadHighscoreFile(const std::string& path, HighscoreTable& table) {
  table = HighscoreTable{};
  // Only a regular file is read: a FIFO would block the open or the read, a device may never
  // end. The open does not wait, and what it opened is checked again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string bytes(kMaxFileBytes, '\0');
  size_t got = 0;
  bool failed = false;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (failed) return false;
  bytes.resize(got);
  table = ParseHighscores(bytes);
  return true;
}

bool WriteHighscoreFile(const std::string& path, const HighscoreTable& table, std::string* error) {
  auto fail = [error](const std::string& cause) {
    if (error) *error = cause;
    return false;
  };
  auto fail_errno = [&fail]() { return fail(std::strerror(errno)); };
  // The file in place decides: a regular file this user may write keeps its permissions, a
  // missing one gets those of a plain new file; anything else is left alone.
  mode_t mode = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return fail_errno();
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    return fail_errno();
  }

  // One fixed temporary name: a write killed half-way leaves only this file, and the next write
  // truncates and reuses it. It is never followed through a link and must be a regular file.
  const std::string temp = DirectoryOf(path) + "/" + kHighscoreTempName;
  if (::lstat(temp.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(temp + " is not a regular file");
  const int fd = ::open(temp.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return fail_errno();
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ok = ok && ::fchmod(fd, mode) == 0;
  ok = ok && WriteAll(fd, FormatHighscores(table));
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int cause = errno;
    ::unlink(temp.c_str());
    errno = cause;
    return fail_errno();
  }
  // Make the rename itself durable; the table is already complete either way.
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace pages
