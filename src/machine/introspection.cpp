// The screen name and state fields the program tells about itself, and the state line.
#include "machine/introspection.h"

#include <cmath>
#include <vector>

#include "base/json.h"
#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/keys.h"
#include "machine/random.h"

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

std::string StateJson() {
  std::string line;
  line.reserve(2048);  // a game's state takes about 1,500 bytes
  JsonWriter state(line);
  state.BeginObject();
  // Microseconds are enough to tell the passes of a loop apart.
  state.Member("t", std::round(ElapsedSeconds() * 1e6) / 1e6);
  state.Member("mode", ModeName(CurrentMode()));
  state.Member("screen", g_screen_name);
  state.Member("random", RandomState());
  for (const StateProvider& provider : Providers()) provider(state);
  state.Member("keysWaiting", TypedKeysWaiting());
  state.EndObject();
  return line;
}

}  // namespace platform
