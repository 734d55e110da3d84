// The F11 command shell of the desktop: the user's shell in the controlling terminal.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

volatile std::sig_atomic_t g_shell_term = 0;
void OnTermDuringShell(int) {
  g_shell_term = 1;
}

std::string ShellVariable() {
  const char* v = std::getenv("SHELL");
  return v ? std::string(v) : std::string();
}

}  // namespace

bool RunTerminalShell(bool& terminated) {
  terminated = false;
  if (!isatty(STDIN_FILENO)) return false;
  std::string shell = ShellVariable();
  if (shell.empty() || shell[0] != '/' || access(shell.c_str(), X_OK) != 0) shell = "/bin/sh";
  char* argv[] = {shell.data(), nullptr};

  // The shell owns the terminal's Ctrl+C and Ctrl+\ while it runs (as system() does); a SIGTERM
  // still ends the program, after hanging up the shell.
  struct sigaction ignore {
  }, term{}, old_int{}, old_quit{}, old_term{}, old_hup{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  term.sa_handler = OnTermDuringShell;
  sigemptyset(&term.sa_mask);
  g_shell_term = 0;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigaction(SIGTERM, &term, &old_term);
  sigaction(SIGHUP, &term, &old_hup);  // a closed terminal, as SIGTERM
  auto restore = [&] {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
  };

  // The child reports a failed exec through a close-on-exec pipe.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    restore();
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGINT, &dfl, nullptr);
    sigaction(SIGQUIT, &dfl, nullptr);
    sigaction(SIGTERM, &dfl, nullptr);
    sigaction(SIGHUP, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(report[0]);
    execv(argv[0], argv);
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  bool ran = false;
  if (pid > 0) {
    int err = 0;
    ssize_t got;
    do {
      got = read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ran = got == 0;  // closed by a successful exec
    int status = 0;
    bool hung_up = false;
    for (;;) {
      if (waitpid(pid, &status, 0) == pid) break;
      if (errno != EINTR) break;
      if (g_shell_term && !hung_up) {
        kill(pid, SIGHUP);
        hung_up = true;
      }
    }
  }
  close(report[0]);
  restore();
  terminated = g_shell_term != 0;
  return ran;
}

}  // namespace platform::sdl
