// The shared table's test helpers: processes, the service, a private PostgreSQL, bench games.
#include "scores/scores_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

namespace scores_support {

namespace fs = std::filesystem;

// Runs child programs and builds on that a score service, a private PostgreSQL cluster and a set
// of finished games. RunProgram feeds a child its input and gathers both outputs until they close
// or time runs out; the cluster uses it for its PostgreSQL tools, and RecordedGames for a bench
// run that shares its games with a Service. GamesScript writes the commands of such a run, and
// PointsOfGames picks the scores out of its answers. The cluster and the games are kept in
// function statics behind a mutex, so callers in one process share them.
ProgramRun RunProgram(const std::vector<std::string>& argv_text, const std::string& input,
                      double timeout_s, const std::string& cwd) {
  ProgramRun run;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit, which skips the exit handlers copied from the parent, among
    // them the one that stops the cluster. The caller sees 126 for a bad folder and 127 for a
    // failed exec.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A child that kept in[1] would hold its own input open and never read its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    for (const std::string& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or the reads below would never see the
  // end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child may exit before it has read all its input; the write then fails instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write could hang on a full pipe while the child itself waits for its output to be
  // read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  int in_fd = in[1];
  size_t written = 0;
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(timeout_s * 1000));
  int open_outputs = 2;
  // poll skips an entry whose fd is negative, so setting it to -1 takes a closed pipe out of the
  // loop.
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
  bool killed = false;
  while (open_outputs > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    fds[2].fd = in_fd;
    if (poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char buffer[1 << 14];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // A read of 0 comes once every holder of the write end has closed it, including processes
      // the child started.
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_outputs;
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Port 0 lets the system pick a free port, which is then read back from the service's first line.
// If the program can't start or prints something else, port_ is left as it was.
Service::Service(const std::string& database, const std::vector<std::string>& extra) {
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> argv_text = {
        VORKAT_SCORES_BINARY, "--port", "0", "--database", database, "--game", VORKAT_BINARY};
    argv_text.insert(argv_text.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // The first line says where it listens ("... listening on http://127.0.0.1:PORT").
  std::string line;
  pollfd fd = {out[0], POLLIN, 0};
  char c = 0;
  // The 20 s limit applies to each byte waited for. A service that exits early closes the pipe,
  // and the read of 0 ends the loop.
  while (line.find('\n') == std::string::npos && poll(&fd, 1, 20000) > 0 &&
         read(out[0], &c, 1) == 1)
    line += c;
  close(out[0]);
  // The last colon is the one before the port, after those of "http:" and any earlier text; atoi
  // stops at the newline.
  const size_t colon = line.rfind(':');
  if (line.find("listening on") != std::string::npos && colon != std::string::npos)
    port_ = std::atoi(line.c_str() + colon + 1);
}

Service::~Service() {
  // With no child there is nothing to stop, and kill with -1, fork's failure value, would signal
  // every process it may.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {  // up to 10 s for the requests in progress
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(100000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

// mkdtemp replaces the six X in place, so it needs a writable string. An empty result means
// failure.
std::string TempDir(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / ("vorkat-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return "";
  return pattern;
}

std::vector<std::string> PostgresCluster::As(std::vector<std::string> argv) const {
  if (!as_nobody_) return argv;
  argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
  return argv;
}

// Success and failure are both remembered: a later call returns the same cluster, or null with the
// same reason, without running initdb again.
PostgresCluster* PostgresCluster::Get(std::string* why) {
  static std::mutex mutex;
  static PostgresCluster* cluster = nullptr;
  static std::string failure;
  std::lock_guard lock(mutex);
  if (cluster || !failure.empty()) {
    if (why) *why = failure;
    return cluster;
  }
  auto c = std::make_unique<PostgresCluster>();
  std::error_code ec;
  // With ec a missing folder gives an empty loop instead of an exception. Among several installed
  // versions the last one visited is used.
  for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(version.path() / "bin/initdb")) c->bin_ = (version.path() / "bin").string();
  if (c->bin_.empty()) {
    failure = "PostgreSQL (initdb) is not installed";
  } else {
    c->dir_ = TempDir("pg");
    c->socket_dir_ = c->dir_ + "/socket";
    fs::create_directory(c->socket_dir_, ec);
    // The server refuses to run as root: the cluster belongs to nobody.
    c->as_nobody_ = geteuid() == 0;
    // mkdtemp gives the folder to its creator with mode 0700, so nobody could not even enter it
    // without the chown.
    if (c->as_nobody_) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody || chown(c->dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
          chown(c->socket_dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        failure = "cannot give the cluster's folder to nobody";
    }
    if (failure.empty()) {
      const ProgramRun init = RunProgram(c->As({c->bin_ + "/initdb", "-D", c->dir_ + "/data", "-A",
                                                "trust", "-U", "vorkat", "--no-sync"}),
                                         "", 60);
      if (init.status != 0) failure = "initdb failed: " + init.err.substr(0, 300);
    }
    if (failure.empty()) {
      // The server listens only on a Unix socket in its own folder, so it needs no free port. The
      // log file keeps it from holding RunProgram's pipes open, and -w waits until it accepts
      // connections.
      const ProgramRun start = RunProgram(
          c->As({c->bin_ + "/pg_ctl", "-D", c->dir_ + "/data", "-l", c->dir_ + "/log", "-w", "-o",
                 "-c listen_addresses= -k " + c->socket_dir_ + " -c fsync=off", "start"}),
          "", 60);
      if (start.status != 0) failure = "pg_ctl start failed: " + start.err.substr(0, 300);
    }
    if (failure.empty()) {
      // The object is released for the rest of the process, as the exit handler still needs it to
      // stop the server.
      cluster = c.release();
      std::atexit([] { cluster->Stop(); });
    }
  }
  if (why) *why = failure;
  return cluster;
}

// Names count up as games1, games2 and so on, so each call gets a database of its own. The socket
// folder goes in the host parameter because a path can't stand in the host part of the URL.
std::string PostgresCluster::NewDatabase() {
  const std::string name = "games" + std::to_string(++databases_);
  const ProgramRun made =
      RunProgram(As({bin_ + "/createdb", "-h", socket_dir_, "-U", "vorkat", name}), "", 60);
  if (made.status != 0) return "";
  return "postgresql:///" + name + "?host=" + socket_dir_ + "&user=vorkat";
}

// An immediate stop skips the orderly shutdown, which is no loss as the data is deleted next.
void PostgresCluster::Stop() {
  RunProgram(As({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}), "", 60);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// Each seed plays one game: 25 drops, for example, give 25 pairs of "key 0" and "run 0.3". The
// state is asked for before Enter closes the score box, since PointsOfGames counts only answers
// from the "gameover" screen.
std::string GamesScript(const std::vector<int>& seeds, int drops, const std::string& name) {
  std::string s = "key Esc\nrun 1\nkey x\nkey x\nrun 1\n";  // past the intro and the title
  for (int seed : seeds) {
    s += "seed " + std::to_string(seed) + "\nkey Enter\nrun 1\nkey x\nrun 1\n";
    for (int i = 0; i < drops; ++i) s += "key 0\nrun 0.3\n";
    // Esc ends the game (a game that ended by itself ignores it); Enter closes the score box.
    s += "key Esc\nrun 5\nstate\nkey Enter\nrun 2\n";
    for (char c : name) s += std::string("key ") + c + "\n";
    s += "key Enter\nrun 3\nkey x\nrun 1\n";
  }
  return s + "quit\n";
}

// The parse doesn't throw: a line that is not JSON gives a value that is no object and is passed
// over. A last line without a newline still counts.
std::vector<int> PointsOfGames(const std::string& bench_output) {
  std::vector<int> points;
  size_t start = 0;
  while (start < bench_output.size()) {
    size_t end = bench_output.find('\n', start);
    if (end == std::string::npos) end = bench_output.size();
    const auto json =
        nlohmann::json::parse(bench_output.substr(start, end - start), nullptr, false);
    if (json.is_object() && json.value("screen", "") == "gameover")
      points.push_back(json.value("points", -1));
    start = end + 1;
  }
  return points;
}

// Only a full set is kept. After a failure the list stays empty, and the next call plays the games
// again.
const std::vector<Game>& RecordedGames() {
  static std::mutex mutex;
  static std::vector<Game> games;
  std::lock_guard lock(mutex);
  if (!games.empty()) return games;
  const std::string dir = TempDir("games");
  Service service(dir + "/games.db", {"--rate", "0"});
  if (!service.ok()) return games;
  const std::vector<int> seeds = {11, 12, 13, 14};
  const ProgramRun bench = RunProgram({VORKAT_BINARY, "--headless", "--share", service.url()},
                                      GamesScript(seeds, 25, kHostileName), 120, dir);
  httplib::Client client(service.url());
  const auto table = client.Get("/api/table?limit=10");
  if (bench.status != 0 || !table) return games;
  const auto entries = nlohmann::json::parse(table->body)["entries"];
  std::vector<Game> found;
  for (const auto& e : entries) {
    Game g;
    g.id = e["id"].get<long>();
    g.points = e["points"].get<int>();
    g.name = e["name"].get<std::string>();
    const auto body = client.Get(("/api/games/" + std::to_string(g.id)).c_str());
    if (!body || body->status != 200) return games;
    g.recording = body->body;
    found.push_back(g);
  }
  // Sorting by id makes the order independent of how the table ranks the entries.
  std::sort(found.begin(), found.end(), [](const Game& a, const Game& b) { return a.id < b.id; });
  if (found.size() == seeds.size()) games = found;
  std::error_code ec;
  fs::remove_all(dir, ec);
  return games;
}

}  // namespace scores_support
