// Runs the real vorkat binary as a bench and collects its JSON answer lines.
#pragma once

#include <string>
#include <vector>

namespace bench_support {

struct BenchRun {
  int status = -1;                 // exit status; -1 when it did not exit normally
  std::vector<std::string> lines;  // the answer lines, without line ends
  bool timedOut = false;
};

// Starts VORKAT_BINARY with `args` (after --headless) in the folder `cwd` (empty: the current
// one), feeds `script` on standard input and waits for the program to end (killing it after
// `timeout_s`).
BenchRun RunBench(const std::vector<std::string>& args, const std::string& script,
                  double timeout_s = 60, const std::string& cwd = "");

// A fresh folder for a test's files.
std::string TempDir(const std::string& name);

// The bytes of the file at `path` ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// The lines that start with `prefix`.
std::vector<std::string> LinesStartingWith(const BenchRun& run, const std::string& prefix);

}  // namespace bench_support
