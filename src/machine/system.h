// System services: keyboard lock state, the command shell, the bell, lasting files and the end.
#pragma once

#include <string>
#include <string_view>

namespace platform {

void SetNumLock();
bool RunShell(std::string_view command);
void Beep();
// Hooks of the tone generator for Beep and RunShell (installed by the music code).
struct ToneGeneratorHooks {
  bool (*isRunning)() = nullptr;            // queue not yet played out
  void (*stopAndClear)() = nullptr;         // stop, empty the queue, raise nothing
  void (*bell)() = nullptr;                 // sound the bell tone
  bool (*bellSounding)() = nullptr;         // the bell has not yet sounded to its end
  bool (*eventRaised)() = nullptr;          // the low-queue event is raised and not yet delivered
  uint32_t (*ticksUntilEvent)() = nullptr;  // music ticks until it is raised (UINT32_MAX: never)
};
void SetToneGeneratorHooks(const ToneGeneratorHooks& hooks);
const ToneGeneratorHooks& GetToneGeneratorHooks();

// Bracket a read and rewrite of a lasting file (Backend::BeginFileUpdate); blocking services.
void BeginFileUpdate(const std::string& path);
void EndFileUpdate(const std::string& path);

// Ends the program with `status` (closing the backend first).
[[noreturn]] void EndProgram(int status);

}  // namespace platform
