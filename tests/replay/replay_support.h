// Helpers of the replay tests: whole files written, the program run through a shell.
#pragma once

#include <string>

#include "support/bench_run.h"

namespace replay_support {

using bench_support::ReadFile;

void WriteFile(const std::string& path, const std::string& bytes);

struct Outcome {
  int status = -1;  // -1: it did not exit normally (or was killed at the timeout)
  std::string out;
  std::string err;
};

// Runs the program in `dir` with `args` and `input` on its standard input, killed after 20 s
// (status -1). `env` goes before the command (variables, a ulimit).
Outcome RunVorkat(const std::string& dir, const std::string& args, const std::string& input,
                  const std::string& env = "");

}  // namespace replay_support
