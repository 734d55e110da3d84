// The browser backend's side of sharing games: asks the page whether it shares and hands it
// each finished game's recording.
#include "backends/backends.h"

extern "C" {
// share_library.js: 1 when the page names a shared table's address.
int vorkat_web_share_configured();
// share_library.js: one game's recording, `length` bytes of ASCII text at `text`; when
// `length` is 0, `why` says why there is none.
void vorkat_web_share_game(const char* text, int length, const char* why);
}

namespace platform {

bool WebPageShares() {
  return vorkat_web_share_configured() != 0;
}

void WebShareGame(const std::string& recording, const std::string& why) {
  vorkat_web_share_game(recording.data(), static_cast<int>(recording.size()), why.c_str());
}

}  // namespace platform
