// The browser backend: the page's clock, the one sleep of the program, keys, canvas, sound,
// the stored highscore folder and the end of the program.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bench_state.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/key_repeat.h"
#include "platform/platform_backends.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_glue.h"
#include "platform/window_events.h"

namespace platform {

namespace web {
namespace {

constexpr uint64_t kRefreshHz = 60;

class WebBackend final : public Backend {
 public:
  WebBackend() {
    // This libc starts with a file creation mask of 0777, which would leave every file the
    // program creates (the highscore table) unreadable when it is loaded again: use the usual.
    umask(022);
    vorkat_web_init();
    start_s_ = vorkat_web_seconds_since_midnight();
  }

  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // The program's clock starts with the first click or key on the page: until then it stands
  // at 0 and the program waits in its first wait, its first picture shown.
  uint64_t NowNs() override {
    if (!started_) return 0;
    const double ms = emscripten_get_now() - start_ms_;
    return ms <= 0 ? 0 : static_cast<uint64_t>(ms * 1e6);
  }
  double StartSecondsSinceMidnight() override { return start_s_; }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override;
  bool OpenAudio(AudioSource* source) override {
    audio_.Open(source);
    return true;
  }
  // A page has no command shell: the game shows its notice.
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int status) override;
  void BeginFileUpdate(const char* path) override { vorkat_web_begin_file_update(path); }
  void EndFileUpdate(const char* path) override { vorkat_web_end_file_update(path); }

 private:
  bool TakePageEvents();  // true when it delivered a key
  // Queues the page's key `key` (as vorkat_web_next_key gives it), held by physical key
  // `holder` (0: none).
  void DeliverKey(int key, int holder);
  void PresentIfDue(uint64_t now_ns);
  uint64_t NextPresentNs() const;
  // The page was hidden or lost the focus (`away`), or came back: a running game pauses, as in
  // the window, and the keys held meanwhile count as let go.
  void OnPageAway(bool away) {
    page_away_ = away;
    if (away) {
      ReleaseAllKeys();
      FocusLost();
    } else {
      FocusGained();
    }
  }

  double start_s_ = 0;
  bool started_ = false;
  double start_ms_ = 0;
  bool shut_down_ = false;
  bool page_away_ = false;
  Presenter presenter_;
  AudioFeed audio_;
  uint64_t last_slot_ = UINT64_MAX;  // presents happen at most once per refresh slot
};

void WebBackend::Wait(uint64_t deadline_ns, bool wake_on_key) {
  bool key_seen = false;
  for (;;) {
    key_seen = TakePageEvents() || key_seen;
    key_seen = DeliverKeyRepeats() || key_seen;
    const uint64_t now = NowNs();
    audio_.RenderTo(now);
    PresentIfDue(now);
    if (started_ && ((wake_on_key && key_seen) || now >= deadline_ns)) return;

    uint64_t wake = started_ ? deadline_ns : UINT64_MAX;
    const uint64_t repeat_in = NsUntilNextKeyRepeat();
    if (repeat_in != UINT64_MAX) wake = std::min(wake, now + repeat_in);
    if (presenter_.NeedsPresent(GetScreen(), now)) wake = std::min(wake, NextPresentNs());
    if (started_) wake = std::min(wake, presenter_.NextBlinkNs(now));
    if (audio_.Active()) wake = std::min(wake, now + AudioFeed::kFeedIntervalNs);
    if (wake <= now) continue;  // a present is due right now
    // The only sleep of the program: the page wakes it early for keys and clicks.
    vorkat_web_sleep(wake == UINT64_MAX ? -1.0 : static_cast<double>(wake - now) / 1e6);
  }
}

bool WebBackend::TakePageEvents() {
  const int events = vorkat_web_poll();
  if (events == 0) return false;
  if ((events & kPageStarted) && !started_) {
    started_ = true;
    start_ms_ = emscripten_get_now();
    last_slot_ = UINT64_MAX;
  }
  if (events & kPageLayout) {
    presenter_.SetDisplaySize(vorkat_web_display_width(), vorkat_web_display_height());
  }
  if (events & kPageAway) OnPageAway(vorkat_web_page_away() != 0);
  if (events & kPageSeed) SetRandomState(static_cast<uint32_t>(vorkat_web_take_seed()));
  if (events & kPageState) vorkat_web_publish_state(StateJson().c_str());
  bool delivered = false;
  if (events & kPageKeys) {
    while (const int key = vorkat_web_next_key()) {
      DeliverKey(key, vorkat_web_key_holder());
      delivered = true;
    }
    while (const int holder = vorkat_web_next_release()) ReleaseKey(holder);
  }
  return delivered;
}

void WebBackend::DeliverKey(int key, int holder) {
  char code[2] = {'\0', '\0'};
  std::string_view program_key;
  if (key < 0) {
    code[1] = static_cast<char>(-key);
    program_key = std::string_view(code, 2);
  } else if (const auto c = UnicodeToCp437(static_cast<char32_t>(key))) {
    code[0] = static_cast<char>(*c);
    program_key = std::string_view(code, 1);
  } else {
    return;
  }
  if (PushKey(program_key) && holder > 0) HoldKey(holder, program_key);
}

uint64_t WebBackend::NextPresentNs() const {
  if (last_slot_ == UINT64_MAX) return 0;
  return ((last_slot_ + 1) * 1'000'000'000ULL + kRefreshHz - 1) / kRefreshHz;
}

void WebBackend::PresentIfDue(uint64_t now_ns) {
  const Screen& screen = GetScreen();
  const uint64_t slot = now_ns * kRefreshHz / 1'000'000'000ULL;
  if (started_ && slot == last_slot_) return;
  if (!presenter_.NeedsPresent(screen, now_ns)) return;
  last_slot_ = slot;
  presenter_.Present(screen, now_ns);
  MarkPresented();
}

void WebBackend::Shutdown(int status) {
  if (shut_down_) return;
  shut_down_ = true;
  audio_.Close();
  // The last picture (the farewell screen after END) stays on the canvas.
  presenter_.Invalidate();
  presenter_.Present(GetScreen(), NowNs());
  vorkat_web_ended(status);
}

}  // namespace
}  // namespace web

std::unique_ptr<Backend> MakeWebBackend() {
  return std::make_unique<web::WebBackend>();
}

}  // namespace platform
