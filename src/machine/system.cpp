// System services: keyboard lock state, the command shell, the bell, lasting files, the end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/failure.h"
#include "machine/system.h"

namespace platform {

void SetNumLock() {
  // The backends always deliver the keypad's digits, which is what the game needs of the lock
  // state; there is nothing to set.
}

bool RunShell(std::string_view command) {
  if (command.size() > 124) {
    ReportFailure("RunShell", "command line longer than 124 characters");
    return false;
  }
  EnterBlockingService();
  const ToneGeneratorHooks& hooks = GetToneGeneratorHooks();
  if (hooks.stopAndClear) hooks.stopAndClear();
  // The shell started is always the user's interactive shell; no program text reaches it.
  bool ran = CurrentBackend().RunInteractiveShell();
  LeaveBlockingService();
  if (!ran) ReportFailure("RunShell", "no terminal to run a command shell in");
  return ran;
}

void Beep() {
  EnterBlockingService();
  Backend& backend = CurrentBackend();
  const ToneGeneratorHooks& hooks = GetToneGeneratorHooks();
  // Let the queued music play out first; sleep a millisecond at a time.
  while (hooks.isRunning && hooks.isRunning()) backend.Wait(backend.NowNs() + 1'000'000, false);
  if (hooks.bell) hooks.bell();
  // The bell sounds to its end before the program goes on; should nothing render the sound,
  // a second ends the wait.
  const uint64_t give_up_ns = backend.NowNs() + 1'000'000'000;
  while (hooks.bellSounding && hooks.bellSounding() && backend.NowNs() < give_up_ns)
    backend.Wait(backend.NowNs() + 1'000'000, false);
  LeaveBlockingService();
}

void BeginFileUpdate(const std::string& path) {
  if (!HasBackend()) return;
  EnterBlockingService();
  CurrentBackend().BeginFileUpdate(path.c_str());
  LeaveBlockingService();
}

void EndFileUpdate(const std::string& path) {
  if (!HasBackend()) return;
  EnterBlockingService();
  CurrentBackend().EndFileUpdate(path.c_str());
  LeaveBlockingService();
}

[[noreturn]] void EndProgram(int status) {
  static bool ending = false;
  if (!ending) {
    ending = true;
    if (HasBackend()) CurrentBackend().Shutdown(status);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace platform
