// The replay tests' file and process helpers.
#include "replay/replay_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace replay_support {

// Writes whole files and runs the program through a shell in a given folder, its input and both
// outputs passing through files there.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

Outcome RunVorkat(const std::string& dir, const std::string& args, const std::string& input,
                  const std::string& env) {
  WriteFile(dir + "/in.txt", input);
  const std::string command = "cd '" + dir + "' && " + env + " timeout -s KILL 20 '" +
                              VORKAT_BINARY + "' " + args + " <in.txt >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  Outcome run;
  // 137 is 128 + 9, the status of a run killed by SIGKILL, so a timeout also gives -1.
  run.status = WIFEXITED(status) && WEXITSTATUS(status) != 137 ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(dir + "/out.txt");
  run.err = ReadFile(dir + "/err.txt");
  return run;
}

}  // namespace replay_support
