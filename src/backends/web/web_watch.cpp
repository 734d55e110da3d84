// The replay viewer's side of the page (vorkat-viewer only): the recording the page fetched,
// what the page says while the game plays, and the program's state once it ended.
#include <emscripten.h>

#include <memory>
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

namespace web {
namespace {

// The page's backend as the viewer uses it: the page's stored folder is neither read nor
// written (nor kept from other tabs), since the table of a watched game is the replay's own
// copy in its scratch folder, which nothing else shares.
class WatchBackend final : public Backend {
 public:
  explicit WatchBackend(std::unique_ptr<Backend> page) : page_(std::move(page)) {}

  uint64_t NowNs() override { return page_->NowNs(); }
  double StartSecondsSinceMidnight() override { return page_->StartSecondsSinceMidnight(); }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    page_->Wait(deadline_ns, wake_on_key);
  }
  bool OpenAudio(AudioSource* source) override { return page_->OpenAudio(source); }
  bool RunInteractiveShell() override { return page_->RunInteractiveShell(); }
  void SetIdleUntil(uint64_t ns) override { page_->SetIdleUntil(ns); }
  void Shutdown(int status) override { page_->Shutdown(status); }
  void BeginFileUpdate(const char*) override {}
  void EndFileUpdate(const char*) override {}
  void SetLineEntry(bool active) override { page_->SetLineEntry(active); }

 private:
  std::unique_ptr<Backend> page_;
};

}  // namespace
}  // namespace web

std::unique_ptr<Backend> WebWatchingBackend(std::unique_ptr<Backend> page) {
  return std::make_unique<web::WatchBackend>(std::move(page));
}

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
