// The screen name and state fields the program exposes to the headless bench.
#include "platform/bench_state.h"

#include <cmath>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/input.h"

namespace platform {

namespace {

std::string g_screen_name = "start";

std::vector<StateProvider>& Providers() {
  static std::vector<StateProvider> providers;
  return providers;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Mode640x480:
      return "640x480";
    case Mode::Mode320x200:
      return "320x200";
    case Mode::ModeText80x25:
      return "text";
    case Mode::None:
      break;
  }
  return "none";
}

}  // namespace

void SetScreenName(std::string_view name) {
  g_screen_name = name;
}

const std::string& ScreenName() {
  return g_screen_name;
}

void AddStateProvider(StateProvider provider) {
  Providers().push_back(std::move(provider));
}

Json StateObject() {
  Json state = Json::object();
  // Microseconds are enough to tell the passes of a loop apart.
  state["t"] = std::round(ElapsedSeconds() * 1e6) / 1e6;
  state["mode"] = ModeName(CurrentMode());
  state["screen"] = g_screen_name;
  state["random"] = RandomState();
  for (const StateProvider& provider : Providers()) provider(state);
  state["keysWaiting"] = TypedKeysWaiting();
  return state;
}

std::string StateJson() {
  return JsonLine(StateObject());
}

}  // namespace platform
