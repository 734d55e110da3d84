// SDL's game controllers as the program's pads: hot-plug, buttons and the left stick.
#include "backends/sdl/sdl_gamepad.h"

#include <optional>
#ifdef VORKAT_TEST_HOOKS
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <thread>
#endif

namespace platform::sdl {

namespace {

std::optional<PadButton> ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::Right;
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    default:
      return std::nullopt;
  }
}

double AxisValue(int16_t value) {
  return value < 0 ? value / 32768.0 : value / 32767.0;
}

}  // namespace

bool Gamepads::Open() {
  if (open_) return true;
  open_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return open_;
}

void Gamepads::Close() {
  if (!open_) return;
  for (int slot = 0; slot < kMaxPads; ++slot) {
    Pad& pad = pads_[static_cast<size_t>(slot)];
    if (!pad.controller) continue;
    SDL_GameControllerClose(pad.controller);
    PadGone(slot);
    pad = {};
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  open_ = false;
}

int Gamepads::Count() const {
  int count = 0;
  for (const Pad& pad : pads_) count += pad.controller ? 1 : 0;
  return count;
}

int Gamepads::SlotOf(SDL_JoystickID id) const {
  for (int slot = 0; slot < kMaxPads; ++slot)
    if (pads_[static_cast<size_t>(slot)].controller && pads_[static_cast<size_t>(slot)].id == id)
      return slot;
  return -1;
}

void Gamepads::Add(int device_index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0 || SlotOf(id) >= 0) return;  // the added event of a pad already open
  for (Pad& pad : pads_) {
    if (pad.controller) continue;
    pad.controller = SDL_GameControllerOpen(device_index);
    if (!pad.controller) return;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller));
    pad.x = pad.y = 0;
    return;
  }
  // More pads than slots: the others are left alone.
}

void Gamepads::Remove(SDL_JoystickID id) {
  const int slot = SlotOf(id);
  if (slot < 0) return;
  Pad& pad = pads_[static_cast<size_t>(slot)];
  SDL_GameControllerClose(pad.controller);
  pad = {};
  PadGone(slot);
}

bool Gamepads::HandleEvent(const SDL_Event& event, uint64_t delivered_ns, bool& delivered) {
  delivered = false;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Add(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const int slot = SlotOf(event.cbutton.which);
      const auto button = ButtonOf(event.cbutton.button);
      if (slot < 0 || !button) return true;
      if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        delivered = PadButtonDown(slot, *button, delivered_ns);
      } else {
        PadButtonUp(slot, *button);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const int slot = SlotOf(event.caxis.which);
      if (slot < 0) return true;
      Pad& pad = pads_[static_cast<size_t>(slot)];
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        pad.x = event.caxis.value;
      } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        pad.y = event.caxis.value;
      } else {
        return true;
      }
      delivered = PadStick(slot, AxisValue(pad.x), AxisValue(pad.y), delivered_ns);
      return true;
    }
    default:
      return false;
  }
}

#ifdef VORKAT_TEST_HOOKS
namespace {

// The virtual pad: a game controller with every button and axis, in SDL's order.
int AttachTestPad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "VORKAT test pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

// Waits (in steps of 2 ms, up to 10 s) until `taken` holds. The virtual pad is a state that the
// program's thread reads as it pumps its events: a command counts as done once that thread has
// seen it, so that a press is never missed, however long the program spends between two reads
// (a loaded machine) and however soon the next command follows.
void WaitUntilTaken(const std::function<bool()>& taken, const char* line) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!taken()) {
    if (std::chrono::steady_clock::now() > until) {
      std::fprintf(stderr, "vorkat: VORKAT_TEST_PAD: not taken: %s", line);
      return;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// The program has opened (or closed) the pad with instance `id` as a controller.
bool ControllerOpen(SDL_JoystickID id) {
  return SDL_GameControllerFromInstanceID(id) != nullptr;
}

void RunTestPad(std::string path) {
  std::FILE* in = std::fopen(path.c_str(), "r");  // a FIFO: waits for the test to open it
  if (!in) return;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  char line[256];
  while (std::fgets(line, sizeof line, in)) {
    std::istringstream words(line);
    std::string command, name;
    int value = 0;
    words >> command >> name >> value;
    if (command == "plug" && !joystick) {
      device = AttachTestPad();
      joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
      if (joystick) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        WaitUntilTaken([id] { return ControllerOpen(id); }, line);
      }
    } else if (command == "unplug" && joystick) {
      const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
      SDL_JoystickClose(joystick);
      joystick = nullptr;
      SDL_JoystickDetachVirtual(device);
      WaitUntilTaken([id] { return !ControllerOpen(id); }, line);
    } else if ((command == "down" || command == "up") && joystick) {
      const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
      const Uint8 state = command == "down" ? 1 : 0;
      SDL_JoystickSetVirtualButton(joystick, button, state);
      WaitUntilTaken([&] { return SDL_JoystickGetButton(joystick, button) == state; }, line);
    } else if (command == "axis" && joystick) {
      const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name.c_str());
      SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value));
      WaitUntilTaken([&] { return SDL_JoystickGetAxis(joystick, axis) == value; }, line);
    } else {
      std::fprintf(stderr, "vorkat: VORKAT_TEST_PAD: cannot do %s", line);
    }
  }
  std::fclose(in);
}

}  // namespace

void Gamepads::StartTestPad(const std::string& path) {
  if (open_) std::thread(RunTestPad, path).detach();
}
#endif

}  // namespace platform::sdl
