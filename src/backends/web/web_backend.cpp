// The browser backend: the page's clock, the one sleep of the program, keys, canvas, sound,
// the stored highscore folder and the end of the program.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backends/backends.h"
#include "backends/web/web_backend.h"
#include "backends/web/web_gamepad.h"
#include "backends/web/web_glue.h"
#include "base/cp437.h"
#include "machine/display.h"
#include "machine/introspection.h"
#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/system.h"
#include "machine/window_events.h"

namespace platform {

namespace web {
namespace {

constexpr uint64_t kRefreshHz = 60;
constexpr uint64_t kMs = 1'000'000;
// A wait this short (one pass of the game's polling loop) ends at once with the program's clock
// set to its deadline, while that stays at most kRunAheadNs ahead of real time: the passes run
// in bursts, one sleep for several, each still 5 ms after the one before on the program's clock.
// A longer wait sleeps until real time reaches its deadline.
constexpr uint64_t kRunAheadStepNs = 5 * kMs;
constexpr uint64_t kRunAheadNs = 25 * kMs;
// The clock never falls further behind real time than this, even in code that does not wait.
constexpr uint64_t kMaxBehindNs = 20 * kMs;

class WebBackend final : public Backend {
 public:
  WebBackend() {
    // This libc starts with a file creation mask of 0777, which would leave every file the
    // program creates (the highscore table) unreadable when it is loaded again: use the usual.
    umask(022);
    vorkat_web_init();
    vorkat_web_pad_init();
    start_s_ = vorkat_web_seconds_since_midnight();
  }

  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // The program's clock starts with the first click or key on the page: until then it stands
  // at 0 and the program waits in its first wait, its first picture shown. It follows real time
  // (RealNs) but moves only in waits: each wait ends exactly at its deadline (a wake-up that
  // came late, or passes that fell behind, run one after another, each at its own deadline),
  // and a short one may run ahead of real time (kRunAheadNs).
  uint64_t NowNs() override {
    if (!started_) return 0;
    const uint64_t real = RealNs();
    return std::max(clock_ns_, real > kMaxBehindNs ? real - kMaxBehindNs : 0);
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
  void SetLineEntry(bool active) override { vorkat_web_line_entry(active ? 1 : 0); }

 private:
  // Real time since the first click or key.
  uint64_t RealNs() const {
    if (!started_) return 0;
    const double ms = emscripten_get_now() - start_ms_;
    return ms <= 0 ? 0 : static_cast<uint64_t>(ms * 1e6);
  }
  bool TakePageEvents();  // true when it delivered a key
  // Queues the page's key `key` (as vorkat_web_next_key gives it), held by physical key
  // `holder` (0: none; -1: typed into the page's text field, waiting for room as typed text).
  void DeliverKey(int key, int holder);
  // Presents the screen when it changed, at most once per refresh slot of real time.
  void PresentIfDue(uint64_t now_ns, uint64_t real_ns);
  // Real time at which the next refresh slot starts.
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
  uint64_t clock_ns_ = 0;        // the program's clock, as far as waits have moved it
  uint64_t awake_since_ns_ = 0;  // real time when the program last woke from a sleep
  bool shut_down_ = false;
  bool page_away_ = false;
  bool shown_paused_ = false;  // what the page's status line says
  Presenter presenter_;
  AudioFeed audio_;
  uint64_t last_slot_ = UINT64_MAX;  // presents happen at most once per refresh slot
};

void WebBackend::Wait(uint64_t deadline_ns, bool wake_on_key) {
  // Only a wait that is short from its start may end ahead of real time.
  const bool short_wait = deadline_ns - std::min(deadline_ns, NowNs()) <= kRunAheadStepNs;
  bool key_seen = false;
  for (;;) {
    key_seen = TakePageEvents() || key_seen;
    // Typed characters that waited for room in the queue (a word from the text field).
    const int queued = QueuedKeys();
    DeliverTypedKeys();
    key_seen = QueuedKeys() > queued || key_seen;
    const uint64_t real = RealNs();
    // The clock catches up with real time, but never past the deadline: a wait that real time
    // already passed ends at its own deadline.
    if (started_) clock_ns_ = std::max(clock_ns_, std::min(real, deadline_ns));
    key_seen = DeliverKeyRepeats() || key_seen;
    if (GamePaused() != shown_paused_) {
      shown_paused_ = GamePaused();
      vorkat_web_paused(shown_paused_ ? kPausedStatusLine : nullptr,
                        shown_paused_ ? kPausedWindowTitle : kWindowTitle);
    }
    const uint64_t now = NowNs();
    audio_.RenderTo(now, real);
    if (started_ && ((wake_on_key && key_seen) || now >= deadline_ns)) {
      // A program that has not slept for a refresh period still gets its pictures shown.
      if (real - awake_since_ns_ >= 1'000'000'000ULL / kRefreshHz) PresentIfDue(now, real);
      return;
    }
    if (started_ && short_wait && deadline_ns <= real + kRunAheadNs) {
      clock_ns_ = deadline_ns;  // run ahead: this pass at once
      continue;
    }
    if (started_ && audio_.Active() && now < real + kRunAheadNs) {
      // While sound plays, the clock also runs ahead inside a longer wait (short of its
      // deadline): the sound is rendered ahead, and the feed comes back less often.
      clock_ns_ = std::max(clock_ns_, std::min(real + kRunAheadNs, deadline_ns - 1));
      if (clock_ns_ > now) continue;
    }

    // Before sleeping: the picture as it stands and the sound rendered so far go to the page.
    PresentIfDue(now, real);
    audio_.Flush(real);
    uint64_t wake = started_ ? deadline_ns : UINT64_MAX;  // real time to wake at
    const uint64_t repeat_in = NsUntilNextKeyRepeat();
    if (repeat_in != UINT64_MAX) wake = std::min(wake, now + repeat_in);
    if (presenter_.NeedsPresent(GetScreen(), now)) wake = std::min(wake, NextPresentNs());
    if (started_) wake = std::min(wake, presenter_.NextBlinkNs(now));
    if (audio_.Active()) wake = std::min(wake, now + AudioFeed::kFeedIntervalNs);
    if (wake <= real) continue;  // a present is due right now
    // The only sleep of the program: the page wakes it early for keys and clicks.
    vorkat_web_sleep(wake == UINT64_MAX ? -1.0 : static_cast<double>(wake - real) / 1e6);
    awake_since_ns_ = RealNs();
  }
}

bool WebBackend::TakePageEvents() {
  const int events = vorkat_web_poll();
  if (events == 0) return false;
  if ((events & kPageStarted) && !started_) {
    started_ = true;
    start_ms_ = emscripten_get_now();
    clock_ns_ = 0;
    awake_since_ns_ = 0;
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
  if (events & kPagePads) delivered = TakePadEvents() || delivered;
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
  if (holder < 0) {
    TypeKey(program_key);  // a whole word from the text field must not overflow the queue
  } else if (PushKey(program_key) && holder > 0) {
    HoldKey(holder, program_key);
  }
}

uint64_t WebBackend::NextPresentNs() const {
  if (last_slot_ == UINT64_MAX) return 0;
  return ((last_slot_ + 1) * 1'000'000'000ULL + kRefreshHz - 1) / kRefreshHz;
}

void WebBackend::PresentIfDue(uint64_t now_ns, uint64_t real_ns) {
  const Screen& screen = GetScreen();
  const uint64_t slot = real_ns * kRefreshHz / 1'000'000'000ULL;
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
