// Files replaced whole or not at all, and the advisory lock around a read-change-write of one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes a file through a temporary file in the folder of its target and renames it into place
// only when every byte is on disk: a reader sees the old file or the new one, never a part.
// A `path` that is a symlink is written through: the link stays and its target is replaced. An
// existing target must be a regular file this user may write (a folder, a device or a FIFO is
// never replaced); it keeps its permissions. The temporary file is removed on every failure,
// and temporaries of the same target left by killed writers are cleared by the next write.
class AtomicFile {
 public:
  struct Options {
    // A fixed temporary path (a recording's FILE.part) instead of a fresh hidden name.
    std::string temporary;
    // Leave the temporary file in place when the write fails or is given up.
    bool keepOnFailure = false;
  };

  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Checks the target and creates the temporary file. False with the cause in Error().
  bool Begin(const std::string& path);
  bool Begin(const std::string& path, const Options& options);
  // Appends bytes to the temporary file. False with the cause in Error().
  bool Write(std::string_view bytes);
  // Flushes the temporary file to disk, renames it over the target and makes the rename
  // durable. False with the cause in Error(); the target is then as it was.
  bool Commit();
  // Gives the write up (the temporary is removed unless keepOnFailure).
  void Abort();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The cause of the first step that failed: the call, the file and the system's reason.
  const std::string& Error() const { return error_; }
  const std::string& TemporaryPath() const { return temp_; }
  const std::string& TargetPath() const { return target_; }

 private:
  bool Fail(std::string cause);
  bool FailErrno(const std::string& what);

  int fd_ = -1;
  int mode_ = 0;
  bool keep_ = false;
  std::string target_;
  std::string temp_;
  std::string error_;
};

// Writes `bytes` as the whole new content of `path` (see AtomicFile). "" or the cause.
std::string WriteFileAtomically(const std::string& path, std::string_view bytes);

// The file a path names once its symlinks are followed (the path itself when it is none, or
// when the chain is broken or too long).
std::string LinkTarget(const std::string& path);

// The folder part of `path` ("." for a bare name).
std::string FolderOf(const std::string& path);

// Makes the folders above `path` that are missing, each private to the user (0700). "" or the
// cause, naming the folder whose mkdir failed.
std::string CreateFoldersOf(const std::string& path);

// Called once when a wait for the lock on `path` (its lock file `lock`) has lasted
// kLockWaitNotice_ms; the wait goes on.
using LockWaitNotice = void (*)(const std::string& path, const std::string& lock);
inline constexpr int kLockWaitNotice_ms = 1000;

// An exclusive advisory lock (flock) on the lock file beside the target of `path`
// (".NAME.lock"), shared by every program writing that file. Lock waits while another program
// holds it, however long (with `notice`, if set, after kLockWaitNotice_ms); it gives "" or the
// cause when the lock file cannot be made (the caller goes on unlocked: its write will meet
// the same cause). Unlock releases it; both pair up per path.
std::string LockFileForUpdate(const std::string& path, LockWaitNotice notice = nullptr);
void UnlockFileForUpdate(const std::string& path);

}  // namespace platform
