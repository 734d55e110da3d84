// Replaces a file through a temporary file beside it, so that a failed write loses nothing.
#include "backends/headless/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::bench {

std::string ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  mode_t mode = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    return std::strerror(errno);
  }

  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno)) + " (the temporary file beside it)";
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return std::strerror(err);
  }
  errno = 0;
  bool ok = ::fchmod(fd, mode) == 0 && write(file) && std::fflush(file) == 0;
  int err = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (ok) return "";
  ::unlink(temp.c_str());
  return err != 0 ? std::strerror(err) : "write error";
}

}  // namespace platform::bench
