// A running bench of the real program, fed command by command, for tests of several programs.
#include "support/bench_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench_support {

namespace {

// Starts the program as a child with pipes on its standard input and output and a temporary file
// for standard error, then lets a test alternate Send and WaitFor. Output collects in pending_,
// from which WaitFor takes complete lines, so text after a matched line is kept for the next call.
// Finish closes the input and reaps the child; the destructor kills one that was not finished. A
// negative pid or descriptor means there is nothing to signal or close.
std::chrono::steady_clock::time_point After(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

}  // namespace

BenchProcess::BenchProcess(const std::vector<std::string>& args, const std::string& cwd) {
  err_path_ = (std::filesystem::temp_directory_path() /
               ("vorkat-stderr-" + std::to_string(::getpid()) + "-" +
                std::to_string(reinterpret_cast<uintptr_t>(this))))
                  .string();
  int to_child[2];
  int from_child[2];
  // Close-on-exec keeps these ends out of a bench started later; a second child holding the write
  // end would hide the end of input when Finish closes in_. The dup2 copies do not carry the flag
  // and survive execv.
  if (::pipe2(to_child, O_CLOEXEC) != 0) return;
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::chdir(cwd.c_str()) != 0 || err < 0) ::_exit(126);
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::dup2(err, 2);
    std::vector<std::string> argv_text = {VORKAT_BINARY, "--headless"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into argv_text, so it must be complete before they are taken.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  ::signal(SIGPIPE, SIG_IGN);
  pid_ = pid;
  in_ = to_child[1];
  out_ = from_child[0];
}

BenchProcess::~BenchProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  std::error_code ignored;
  std::filesystem::remove(err_path_, ignored);
}

void BenchProcess::Send(const std::string& commands) {
  std::string_view rest = commands;
  while (in_ >= 0 && !rest.empty()) {
    // A pipe may take only part of the text; the loop goes on from there.
    const ssize_t n = ::write(in_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string BenchProcess::WaitFor(const std::function<bool(const std::string&)>& match,
                                  double timeout_s) {
  const auto deadline = After(timeout_s);
  for (;;) {
    // Buffered lines are tried before the clock, so one already received is found even with a
    // timeout of 0. Rejected lines are gone for good; an unfinished line stays in pending_.
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (match(line)) return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return "";
    pollfd fd = {out_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return "";
    // A timeout or an interrupted poll leads here; the time left is then worked out afresh from
    // the same deadline.
    if (fd.revents == 0) continue;
    char buf[65536];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      continue;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

int BenchProcess::Finish(double timeout_s) {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  if (pid_ <= 0) return -1;
  const auto deadline = After(timeout_s);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    // Drain the answers, so that the program never blocks on a full pipe.
    WaitFor([](const std::string&) { return false; }, 0.05);
  }
  // The id of a reaped child may be reused, so the destructor must not signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BenchProcess::Stderr() const {
  std::ifstream in(err_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace bench_support
