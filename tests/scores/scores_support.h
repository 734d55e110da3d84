// Helpers of the shared table's tests: a service on a free port, a throwaway PostgreSQL cluster,
// programs run with their output, and games recorded on the bench.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace scores_support {

struct ProgramRun {
  int status = -1;  // -1: it did not exit normally (or was killed at the timeout)
  std::string out, err;
};

// Runs `argv` with `input` on standard input, in `cwd` (empty: here), killed after `timeout_s`.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      double timeout_s = 60, const std::string& cwd = "");

// A vorkat-scores on a free port of the loopback, ended (SIGTERM) when destroyed.
class Service {
 public:
  // `database`: an SQLite file or a postgresql:// address; `extra`: more options.
  Service(const std::string& database, const std::vector<std::string>& extra = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A PostgreSQL cluster of its own in a temporary folder, listening on a socket there only; as
// root it runs as the user nobody. Each NewDatabase is empty.
class PostgresCluster {
 public:
  // The one cluster of this test program, started at its first use; nullptr (and why) when
  // PostgreSQL is not installed or cannot run here.
  static PostgresCluster* Get(std::string* why);
  std::string NewDatabase();  // a postgresql:// address; "" on failure
  void Stop();

 private:
  std::string bin_, dir_, socket_dir_;
  int databases_ = 0;
  bool as_nobody_ = false;
  std::vector<std::string> As(std::vector<std::string> argv) const;
};

// Games played on the bench with --share, as the service stored them.
struct Game {
  std::string recording;
  long id = 0;
  int points = 0;
  std::string name;  // as the table shows it
};

// A fresh temporary folder.
std::string TempDir(const std::string& name);

// The bench script of a run that plays `seeds.size()` games, each after `seed N`, dropping
// `drops` pieces, entering `name` when the game earns a place.
std::string GamesScript(const std::vector<int>& seeds, int drops, const std::string& name);

// Points at the end of each game of a run of GamesScript (from its `state` answers).
std::vector<int> PointsOfGames(const std::string& bench_output);

// Four games recorded once per test program, all entered with a name hostile to a page, with
// their stored recordings.
const std::vector<Game>& RecordedGames();

// Hostile to a page that does not escape: 11 characters, as the game's table keeps them.
inline constexpr const char* kHostileName = "<i>A&B'</i>";

}  // namespace scores_support
