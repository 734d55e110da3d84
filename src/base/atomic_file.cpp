// Files replaced whole or not at all, and the advisory lock around a read-change-write of one.
#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr const char* kTempMarker = ".tmp-";
constexpr size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

std::string Cause(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

int FlockRetrying(int fd, int operation) {
  int r = 0;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

// Takes the exclusive lock on `fd`, waiting as long as it takes. While another program holds
// it, the first kLockWaitNotice_ms are spent trying again every 50 ms; then `notice` says so
// and the wait goes on in flock.
int FlockExclusive(int fd, const std::string& path, const std::string& lock,
                   LockWaitNotice notice) {
  if (!notice) return FlockRetrying(fd, LOCK_EX);
  constexpr int kRetry_ms = 50;
  for (int waited_ms = 0; waited_ms < kLockWaitNotice_ms; waited_ms += kRetry_ms) {
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return -1;
    const timespec pause{0, kRetry_ms * 1000000L};
    ::nanosleep(&pause, nullptr);
  }
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK) return -1;
  notice(path, lock);
  return FlockRetrying(fd, LOCK_EX);
}

// The hidden name a fresh temporary file of `target` starts with.
std::string TemporaryPrefix(const std::string& target) {
  return "." + BaseName(target) + kTempMarker;
}

// Removes the temporary files of `target` that no live writer holds: a writer keeps an
// exclusive flock on its temporary file from its creation to the rename, so a temporary file
// whose lock can be taken belongs to a writer that was killed.
void ClearStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + kTempSuffixLength && name.starts_with(prefix))
      candidates.push_back(Join(folder, name));
  }
  ::closedir(dir);
  for (const std::string& candidate : candidates) {
    const int fd =
        ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlink(candidate.c_str());
    }
    ::close(fd);
  }
}

std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> locks;
  return locks;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LinkTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return path;
    link.resize(static_cast<size_t>(n));
    current = link.front() == '/' ? link : Join(FolderOf(current), link);
  }
  return path;
}

std::string CreateFoldersOf(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) == 0) continue;
    const int error = errno;
    // Something in the way shows in the next mkdir's own cause, or in the last one's here.
    struct stat st {};
    const bool last = path.find('/', slash + 1) == std::string::npos;
    if (error == EEXIST && (!last || (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))))
      continue;
    return Cause("mkdir of " + folder, error == EEXIST ? ENOTDIR : error);
  }
  return "";
}

AtomicFile::~AtomicFile() {
  Abort();
}

bool AtomicFile::Fail(std::string cause) {
  if (error_.empty()) error_ = std::move(cause);
  Abort();
  return false;
}

bool AtomicFile::FailErrno(const std::string& what) {
  return Fail(Cause(what, errno));
}

bool AtomicFile::Begin(const std::string& path) {
  return Begin(path, Options{});
}

bool AtomicFile::Begin(const std::string& path, const Options& options) {
  Abort();
  error_.clear();
  keep_ = options.keepOnFailure;
  target_ = LinkTarget(path);
  // Causes name the step, not the paths: the caller names the file.
  const bool linked = target_ != path;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      return Fail(linked ? "its link target is not a regular file" : "not a regular file");
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      return Fail(std::strerror(errno));
    mode_ = static_cast<int>(st.st_mode & 07777);
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = static_cast<int>(0666 & ~mask);
  } else {
    return FailErrno("stat");
  }

  const std::string folder = FolderOf(target_);
  if (!options.temporary.empty()) {
    temp_ = options.temporary;
    if (::lstat(temp_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Fail("the temporary file is not a regular file");
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                 0600);
  } else {
    ClearStaleTemporaries(target_);
    // A clearer may remove a fresh temporary before this writer has locked it: then it makes
    // another.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      temp_ = Join(folder, TemporaryPrefix(target_) + "XXXXXX");
      fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
      if (fd_ < 0) break;
      if (FlockRetrying(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0) break;
      ::close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) {
    const int error = errno;
    // The folder's own state is the real cause when it is one.
    struct stat dir {};
    temp_.clear();
    if (::stat(folder.c_str(), &dir) != 0) return FailErrno("its folder");
    if (dir.st_nlink == 0) return Fail("its folder has been removed");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return FailErrno("its folder");
    return Fail(Cause("open of the temporary file", error));
  }
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
    return Fail("the temporary file is not a regular file");
  if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
    return FailErrno("chmod of the temporary file");
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail("write: the file is not open");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno("write of the temporary file");
    if (n == 0) return Fail("write of the temporary file: nothing written");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool AtomicFile::Commit() {
  if (fd_ < 0) return Fail("write: the file is not open");
  if (::fsync(fd_) != 0) return FailErrno("fsync of the temporary file");
  // Renamed while still open and locked, so that no clearer takes it for a stale one.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return FailErrno("rename");
  const int fd = fd_;
  fd_ = -1;
  temp_.clear();
  if (::close(fd) != 0) {
    // The bytes were already flushed; the renamed file is whole.
  }
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);  // makes the rename itself durable; the file is complete either way
    ::close(dir);
  }
  return true;
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    if (!keep_) ::unlink(temp_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  temp_.clear();
}

std::string WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file;
  if (!file.Begin(path) || !file.Write(bytes) || !file.Commit()) return file.Error();
  return "";
}

std::string LockFileForUpdate(const std::string& path, LockWaitNotice notice) {
  if (HeldLocks().count(path)) return "";
  const std::string target = LinkTarget(path);
  const std::string lock = Join(FolderOf(target), "." + BaseName(target) + ".lock");
  const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(lock.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(lock.c_str(), O_RDONLY | flags, 0666);
  if (fd < 0) return Cause("open of " + lock, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return lock + " is not a regular file";
  }
  if (FlockExclusive(fd, path, lock, notice) != 0) {
    const int error = errno;
    ::close(fd);
    return Cause("flock of " + lock, error);
  }
  HeldLocks()[path] = fd;
  return "";
}

void UnlockFileForUpdate(const std::string& path) {
  const auto it = HeldLocks().find(path);
  if (it == HeldLocks().end()) return;
  ::close(it->second);  // closing the only descriptor releases the lock
  HeldLocks().erase(it);
}

}  // namespace platform
