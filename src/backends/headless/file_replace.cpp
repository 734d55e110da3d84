// Replaces a file through a temporary file beside it, so that a failed write loses nothing.
#include "backends/headless/file_replace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"

namespace platform::bench {

std::string ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
  AtomicFile file;
  if (!file.Begin(path)) return file.Error();
  // The stream writes through a second descriptor of the temporary file; the writer keeps its
  // own (and its lock) until the rename.
  const int fd = ::dup(file.Fd());
  std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!stream) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return std::string("write of the temporary file: ") + std::strerror(error);
  }
  errno = 0;
  bool wrote = write(stream) && std::fflush(stream) == 0;
  int error = wrote ? 0 : errno;
  if (std::fclose(stream) != 0 && wrote) {
    wrote = false;
    error = errno;
  }
  if (!wrote) {
    return std::string("write of the temporary file: ") +
           (error != 0 ? std::strerror(error) : "write error");
  }
  if (!file.Commit()) return file.Error();
  return "";
}

}  // namespace platform::bench
