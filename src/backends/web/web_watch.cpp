// The replay viewer's side of the page (vorkat-viewer only): the recording the page fetched,
// what the page says while the game plays, and the program's state once it ended.
#include <emscripten.h>

#include <string>

#include "backends/backends.h"
#include "base/cp437.h"
#include "machine/introspection.h"

extern "C" {
// watch_library.js: the size of the recording the page fetched (-1: none), and a copy of it.
int vorkat_web_watch_size();
void vorkat_web_watch_copy(char* to);
// watch_library.js: the game begins to play; its name (UTF-8), points and lines as recorded.
void vorkat_web_watch_begins(const char* name, int points, int lines);

// For the page once the program ended (its last call into the page is still on the stack):
// the program's state as the bench's `state` gives it.
EMSCRIPTEN_KEEPALIVE const char* vorkat_web_watch_state() {
  static std::string state;
  state = platform::StateJson();
  return state.c_str();
}
}

namespace platform {

std::optional<std::string> WebWatchedRecording() {
  const int size = vorkat_web_watch_size();
  if (size < 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) vorkat_web_watch_copy(bytes.data());
  return bytes;
}

void WebWatchBegins(const std::string& name_cp437, long points, long lines) {
  std::string name;
  for (const char c : name_cp437) AppendUtf8(name, Cp437ToUnicode(static_cast<uint8_t>(c)));
  vorkat_web_watch_begins(name.c_str(), static_cast<int>(points), static_cast<int>(lines));
}

}  // namespace platform
