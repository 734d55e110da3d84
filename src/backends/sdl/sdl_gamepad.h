// The desktop's gamepads: SDL's game controllers, plugged in and out at any time, as the
// program's keys (machine/gamepad.h).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "machine/gamepad.h"

namespace platform::sdl {

class Gamepads {
 public:
  Gamepads() = default;
  ~Gamepads() { Close(); }
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Starts SDL's game controller subsystem (the video subsystem is up). The pads plugged in
  // already arrive as added events, like those plugged in later. False when it cannot start:
  // the program then goes on without pads.
  bool Open();
  void Close();

  // Takes a controller event; false for any other event. `delivered` says whether it queued a
  // key, stamped with `delivered_ns` (0: none).
  bool HandleEvent(const SDL_Event& event, uint64_t delivered_ns, bool& delivered);

  // How many pads are open.
  int Count() const;

#ifdef VORKAT_TEST_HOOKS
  // Only in the window tests' program: a thread reads commands for a virtual pad from `path`
  // (a FIFO the test writes): "plug", "unplug", "down BUTTON", "up BUTTON", "axis leftx|lefty
  // VALUE" with SDL's controller button names (a, b, x, start, back, dpup, ...). Each command
  // is done once the program's thread has seen it (the pad opened or closed as a controller,
  // the button or axis read), or after 10 s with a message.
  void StartTestPad(const std::string& path);
#endif

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    int16_t x = 0, y = 0;  // the left stick
  };
  // The slot of the open pad with instance `id`, or -1.
  int SlotOf(SDL_JoystickID id) const;
  void Add(int device_index);
  void Remove(SDL_JoystickID id);

  bool open_ = false;
  std::array<Pad, kMaxPads> pads_{};
};

}  // namespace platform::sdl
