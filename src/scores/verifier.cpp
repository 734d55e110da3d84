// The verifier: parse, replay in a limited child process, compare the replayed end.
#include "scores/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/one_game.h"
#include "base/cp437.h"
#include "pages/highscore_file.h"
#include "replay/recording.h"

namespace scores {

namespace {

// The size is checked before each append, so a string can pass its limit by less than one 16 KiB
// read. Reaching this limit on standard output ends the run; reaching the one on standard error
// only drops further text.
constexpr size_t kMaxAnswerBytes = 4 << 20;  // the bench's answers: two lines, a few KiB
constexpr size_t kMaxErrorBytes = 16 << 10;

// The entry and the memory figure keep their defaults in a refusal.
Verification Refuse(Verdict verdict, std::string detail) {
  Verification v;
  v.verdict = verdict;
  v.detail = std::move(detail);
  return v;
}

// The cast to uint8_t matters where char is signed: byte 0x81 would otherwise reach the table
// lookup as -127 instead of 129.
std::string Utf8Name(const std::string& cp437) {
  std::string out;
  for (char c : cp437) platform::AppendUtf8(out, platform::Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

// The last line of what the replay wrote on standard error, without the program's prefix.
std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t nl = text.rfind('\n');
  if (nl != std::string::npos) text = text.substr(nl + 1);
  const size_t colon = text.find(": the replay went another way");
  // Skips the colon and the space, so "game.vkr: the replay went another way" starts at "the
  // replay".
  if (colon != std::string::npos) text = text.substr(colon + 2);
  if (text.rfind("vorkat: ", 0) == 0) text = text.substr(8);
  if (text.size() > 200) text.resize(200);
  return text;
}

// A non-empty `failure` means no child was started, and `status` is then still -1. Otherwise
// `status` is the exit code, or -1 when a signal ended the child. `timedOut` also covers a child
// that writes too many answers.
struct ChildRun {
  std::string out, err;
  int status = -1;
  bool timedOut = false;
  long maxRss_kb = 0;
  std::string failure;  // could not be run
};

// Soft and hard limit get the same value, so the replayed program cannot raise the soft one again
// after exec.
void SetLimit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// Runs the program in `dir` with `args`, stdin `input`, under the limits. Only system calls
// between fork and exec: the service has other threads.
ChildRun RunLimited(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& input, const ReplayLimits& limits) {
  ChildRun run;
  // The environment is built anew instead of inherited; beyond these four, only the sanitizer
  // options below are passed on.
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "HOME=" + dir, "TMPDIR=" + dir,
                                       "LC_ALL=C"};
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* v = getenv(keep)) env_text.push_back(std::string(keep) + "=" + v);
  // The arrays borrow the strings' own buffers, so `args` and `env_text` must not change from here
  // until exec. They are filled before the fork because allocating in the child could block on a
  // lock that another thread held.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec keeps these descriptors out of the replay, and out of programs that other
  // threads start meanwhile, which would hold the pipes open. The dup2 copies made in the child
  // lose the flag and survive exec as 0, 1 and 2.
  if (pipe2(in, O_CLOEXEC) != 0) {
    run.failure = "no pipe";
    return run;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    run.failure = "no pipe";
    return run;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    run.failure = "no pipe";
    return run;
  }
  // The CPU limit counts whole seconds: 2.7 becomes 2, and anything below 1 becomes 1.
  const rlim_t cpu = static_cast<rlim_t>(limits.cpu_s < 1 ? 1 : limits.cpu_s);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leads its own process group, numbered like its pid, so that kill(-pid) below also
    // reaches processes it starts.
    setpgid(0, 0);
    // No network: a namespace of its own with only a loopback that is down. Where that is
    // not permitted (no privilege, no user namespaces) the replay runs without it.
    if (unshare(CLONE_NEWNET) != 0) unshare(CLONE_NEWUSER | CLONE_NEWNET);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // _exit skips the exit handlers and stream buffers copied from the service. VerifyGame reads
    // status 127 as a program that cannot be run.
    if (chdir(dir.c_str()) != 0) _exit(127);
    SetLimit(RLIMIT_CPU, cpu);
    if (limits.memory_bytes) SetLimit(RLIMIT_AS, limits.memory_bytes);
    SetLimit(RLIMIT_FSIZE, limits.file_bytes);
    SetLimit(RLIMIT_NOFILE, 64);
    SetLimit(RLIMIT_CORE, 0);
    // execve does not search PATH, and a relative program path would be resolved in the scratch
    // folder, since chdir has already happened.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must give up the write ends of the output pipes, or its reads would never see end
  // of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    run.failure = "cannot start the replay";
    return run;
  }
  // The commands are a few bytes: the pipe takes them at once.
  const ssize_t wrote = write(in[1], input.data(), input.size());
  (void)wrote;
  // Closing the pipe gives the replay end of file after the last command.
  close(in[1]);
  // One deadline on the steady clock covers both reading the output and waiting for the exit, and
  // changes of the system time do not move it.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(limits.wall_s * 1000));
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  // After the loop, 0 means both streams reached their end, -1 too much standard output, and a
  // positive count a timeout or a failed poll.
  int open_fds = 2;
  char buffer[1 << 14];
  while (open_fds > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      run.timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only POLLHUP; it must still be read, because the read returning 0
      // is what retires the stream.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& into = i == 0 ? run.out : run.err;
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        --open_fds;
      } else if (into.size() < (i == 0 ? kMaxAnswerBytes : kMaxErrorBytes)) {
        into.append(buffer, static_cast<size_t>(n));
      } else if (i == 0) {
        // The break leaves only the inner loop; the -1 ends the outer one and leads to the kill
        // below.
        run.timedOut = true;  // answers without end: as good as a hang
        open_fds = -1;
        break;
      }
    }
  }
  if (open_fds == 0) {
    // Its output is complete: it is ending. Wait for that until the deadline, no longer.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // A process can close its output and keep running. The pidfd becomes readable when it ends,
    // which allows a wait with a time limit that wait4 lacks.
    if (pidfd >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd ended = {pidfd, POLLIN, 0};
      if (left <= 0 || poll(&ended, 1, static_cast<int>(left)) <= 0) run.timedOut = true;
      close(pidfd);
    }
  }
  if (open_fds != 0 || run.timedOut) {
    // The kill comes before wait4, which would otherwise block on a running child. The second call
    // covers a child that has not yet entered its own group.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  rusage usage{};
  // Collects the child so that no zombie stays behind, along with its own resource usage; a signal
  // arriving meanwhile only restarts the wait.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  kill(-pid, SIGKILL);  // anything it started
  run.maxRss_kb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

// The checks run from the file's form to its meaning, and the first that fails gives the detail.
// `claim` may be null and is written only when all of them pass.
Verification CheckSubmission(const std::string& recording, app::GameResult* claim) {
  std::string reason;
  const auto rec = platform::ParseRecording(recording, &reason);
  if (!rec) return Refuse(Verdict::Damaged, reason);
  if (rec->game.empty()) return Refuse(Verdict::Damaged, "not the recording of one game");
  if (!app::ValidGameStartWords(rec->game, &reason)) return Refuse(Verdict::Damaged, reason);
  app::GameResult result;
  if (rec->result.empty() || !app::ParseGameResultWords(rec->result, result))
    return Refuse(Verdict::Damaged, "the recording does not say how the game ended");
  if (rec->end != platform::RecordingEnd::Exit || rec->exitStatus != 0 || rec->endInsideCall)
    return Refuse(Verdict::Damaged, "not a finished game");
  if (claim) *claim = result;
  Verification v;
  v.verdict = Verdict::Accepted;
  return v;
}

Verification VerifyGame(const std::string& recording, const ReplayLimits& limits) {
  app::GameResult claim;
  // The cheap checks come first, so a damaged recording costs neither a folder nor a process.
  if (Verification checked = CheckSubmission(recording, &claim);
      checked.verdict != Verdict::Accepted)
    return checked;

  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / "vorkat-verify-XXXXXX").string();
  // mkdtemp replaces the six X in place, so `dir` holds the real name afterwards.
  if (!mkdtemp(dir.data())) return Refuse(Verdict::Failed, "no scratch folder");
  {
    // The inner block closes the file before the replay opens it; the flush brings out write
    // errors while they can still be reported.
    std::ofstream file(dir + "/game.vkr", std::ios::binary);
    file.write(recording.data(), static_cast<std::streamsize>(recording.size()));
    if (!file.flush()) {
      std::filesystem::remove_all(dir, ec);
      return Refuse(Verdict::Failed, "cannot write the scratch folder");
    }
  }
  const ChildRun run = RunLimited(dir, {limits.program, "--headless", "--replay", "game.vkr"},
                                  "state\nquit\n", limits);
  // Removed before the outcome is judged, so none of the returns below has to clean up.
  std::filesystem::remove_all(dir, ec);
  // This test comes first: a run that never started has status -1 and would otherwise be blamed on
  // the game as Diverging.
  if (!run.failure.empty()) return Refuse(Verdict::Failed, run.failure);
  if (run.timedOut) return Refuse(Verdict::Diverging, "the replay did not end within its time");
  if (run.status == 127) return Refuse(Verdict::Failed, "the game's program cannot be run");

  // The bench answers {"exit":0} where the replayed game ended, then the final state.
  std::vector<nlohmann::json> answers;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    // With exceptions off, a malformed line becomes a discarded value, which fails the is_object
    // test below. A final newline adds no empty answer.
    answers.push_back(nlohmann::json::parse(run.out.substr(start, end - start), nullptr, false));
    start = end + 1;
  }
  if (answers.size() < 2 || !answers[0].is_object() || !answers[0].contains("exit") ||
      answers[0]["exit"] != 0 || run.status != 0) {
    const std::string why = LastLine(run.err);
    return Refuse(Verdict::Diverging,
                  why.empty() ? "the replay did not end where the recording does" : why);
  }
  const nlohmann::json& state = answers[1];
  auto number = [&state](const char* key) -> long {
    // A missing or non-integer field gives -99999 instead of an exception.
    return state.contains(key) && state[key].is_number_integer() ? state[key].get<long>() : -99999;
  };
  Verification v;
  v.maxRss_kb = run.maxRss_kb;
  Entry& e = v.entry;
  e.points = static_cast<int>(number("points"));
  e.lines = static_cast<int>(number("lines"));
  e.level = static_cast<int>(number("level"));
  e.bodyCount = static_cast<int>(number("bodyCount"));
  if (state.contains("option") && state["option"].is_array() && state["option"].size() == 5) {
    // Element 0 is skipped and the other four are joined as text: 1, 0, 2, 1 give "1021". A 10
    // among them would make five characters, which the length test below refuses.
    for (size_t i = 1; i < 5; ++i) e.options += state["option"][i].dump();
  }
  std::string replayed_name;
  // Rows count from 1, so row 3 is table index 2. Without a row the replayed name stays empty, and
  // the claimed name must then be empty too.
  if (claim.row > 0) {
    const auto& table = state.contains("highscores") ? state["highscores"] : nlohmann::json();
    const size_t row = static_cast<size_t>(claim.row - 1);
    if (table.is_array() && row < table.size() && table[row].contains("name") &&
        table[row]["name"].is_string())
      replayed_name = table[row]["name"].get<std::string>();
  }
  // The claim holds code page 437 bytes and the JSON holds UTF-8, so the claim is converted before
  // the two are compared.
  const std::string claimed_name = Utf8Name(claim.name);
  if (e.points != claim.points || e.lines != claim.lines || e.level != claim.level ||
      e.bodyCount != claim.bodyCount || replayed_name != claimed_name || e.options.size() != 4) {
    return Refuse(Verdict::Diverging,
                  "the replayed game ends with " + std::to_string(e.points) + " points, " +
                      std::to_string(e.lines) + " lines, level " + std::to_string(e.level) +
                      ", body count " + std::to_string(e.bodyCount) +
                      (replayed_name == claimed_name ? "" : " and another name") +
                      "; the recording says " + std::to_string(claim.points) + " points, " +
                      std::to_string(claim.lines) + " lines, level " + std::to_string(claim.level) +
                      ", body count " + std::to_string(claim.bodyCount));
  }
  // The name as the game's own table keeps it; a game that made no entry there is anonymous.
  const std::string clean = pages::CleanName(claim.name);
  e.name = clean.empty() ? "anonymous" : Utf8Name(clean);
  v.verdict = Verdict::Accepted;
  return v;
}

}  // namespace scores
