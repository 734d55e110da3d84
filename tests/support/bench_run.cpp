// Starts the program under test with pipes, feeds it a script and reads its answers.
#include "support/bench_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench_support {

namespace {

// Runs the program once from start to end: RunBench forks it, feeds the script through one pipe
// while collecting answers from another, and splits the output into lines once the child is
// reaped. Reading and writing share one poll loop, since sending a long script first could leave
// both sides blocked on full pipes. The remaining functions give tests their folders, file
// contents and selected answer lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A last line without a line feed still counts, and a final line feed adds no empty line:
  // "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

BenchRun RunBench(const std::vector<std::string>& args, const std::string& script, double timeout_s,
                  const std::string& cwd) {
  BenchRun run;
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[0]);
    // The child must drop its own copy of the write end, or its input would never reach end of
    // file.
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    std::vector<std::string> argv_text = {VORKAT_BINARY, "--headless"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // The program may answer (and end) before it reads everything: a closed pipe is no error.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of more than the pipe can hold would stop the loop from reading answers.
  fcntl(to_child[1], F_SETFL, O_NONBLOCK);

  std::string output;
  size_t written = 0;
  int in_fd = to_child[1];
  if (script.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeout_s));
  for (;;) {
    pollfd fds[2] = {{from_child[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The answers read before the timeout are still returned; a child killed here leaves the
    // status at -1.
    if (left.count() <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, in_fd >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, script.data() + written, script.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A full pipe (EAGAIN) keeps the position for the next turn. Another error, such as EPIPE,
      // counts the script as sent, so the input is closed and reading goes on.
      if (n < 0 && errno != EAGAIN) written = script.size();
      if (written == script.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // After a hang-up the pipe may still hold output; read hands that over first and returns 0
    // only when it is drained.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      const ssize_t n = read(from_child[0], buf, sizeof buf);
      if (n <= 0) break;  // the program closed its output: it ended
      output.append(buf, static_cast<size_t>(n));
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(from_child[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.lines = SplitLines(output);
  return run;
}

std::string TempDir(const std::string& name) {
  // The folders go when the test program ends.
  struct Folders {
    ~Folders() {
      std::error_code ignored;
      for (const auto& dir : dirs) std::filesystem::remove_all(dir, ignored);
    }
    std::vector<std::filesystem::path> dirs;
  };
  static Folders folders;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vorkat-bench-" + name + "-" + std::to_string(getpid()));
  // The name repeats within one process, so a second call with the same `name` empties the folder
  // that the first one returned.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  folders.dirs.push_back(dir);
  return dir.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> LinesStartingWith(const BenchRun& run, const std::string& prefix) {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the start of the line, and an empty
  // prefix accepts every line.
  for (const std::string& line : run.lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace bench_support
