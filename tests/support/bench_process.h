// A running bench of the real program, fed command by command, for tests of several programs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bench_support {

class BenchProcess {
 public:
  // Starts VORKAT_BINARY --headless with `args` in the folder `cwd`.
  BenchProcess(const std::vector<std::string>& args, const std::string& cwd);
  ~BenchProcess();
  BenchProcess(const BenchProcess&) = delete;
  BenchProcess& operator=(const BenchProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Sends command lines (each ended by a line feed).
  void Send(const std::string& commands);
  // The next answer line that `match` accepts (earlier ones are skipped); "" when the program
  // ends or `timeout_s` passes first.
  std::string WaitFor(const std::function<bool(const std::string&)>& match, double timeout_s = 30);
  // Closes the program's input and waits for its exit status (-1: killed after `timeout_s`).
  int Finish(double timeout_s = 30);
  // What the program wrote on standard error so far (read when it has ended).
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string err_path_;
  std::string pending_;
};

}  // namespace bench_support
