// Paced presents of the desktop backend, and the figures that --stats prints.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "backends/sdl/desktop_backend.h"
#include "machine/introspection.h"
#include "machine/keys.h"

namespace platform::sdl {

namespace {

// Takes the nearest rank: the ceil(p * n)-th smallest value, in nanoseconds, returned as
// milliseconds. With 5 values, p 0.50 gives ceil(2.5) - 1 = index 2 and p 0.99 gives ceil(4.95) -
// 1 = index 4. p has to be above 0, as the subtraction is unsigned. An empty list gives 0.
double Percentile(std::vector<uint64_t> values, double p) {
  if (values.empty()) return 0;
  const size_t index =
      std::min(values.size() - 1,
               static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1);
  // This reorders the vector, which is why the values come in as a copy: the caller's samples keep
  // their order.
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(index), values.end());
  return static_cast<double>(values[index]) / 1e6;
}

}  // namespace

void DesktopBackend::UpdateRefreshRate() {
  SDL_DisplayMode mode{};
  int rate = 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) rate = mode.refresh_rate;
  // Unknown (0, as under Xvfb) or a little below 60 (59.94 Hz): pace at 60.
  refresh_hz_ = static_cast<uint64_t>(std::clamp(rate, 60, 240));
  // Slots count refresh periods, so a number taken at the old rate cannot be compared with one at
  // the new rate. UINT64_MAX stands for no slot used yet and makes NextPresentNs answer 0, that
  // is, at once.
  last_slot_ = UINT64_MAX;
}

// The start of the slot after the last one used, rounded up so that PresentIfDue finds a new slot
// at that very time. At 60 Hz after slot 0 this is 16,666,667 ns, which falls in slot 1;
// 16,666,666 would still fall in slot 0 and present nothing.
uint64_t DesktopBackend::NextPresentNs() const {
  if (last_slot_ == UINT64_MAX) return 0;
  return ((last_slot_ + 1) * 1'000'000'000ULL + refresh_hz_ - 1) / refresh_hz_;
}

void DesktopBackend::CollectReadKeys(uint64_t now_ns) {
  const size_t before = read_keys_ns_.size() + held_keys_ns_.size();
  TakeReadKeyStamps(read_keys_ns_, held_keys_ns_);
  // Equal totals mean that no new stamps came in, so there is nothing to settle.
  if (read_keys_ns_.size() + held_keys_ns_.size() == before) return;
  // The program has read keys and now waits: when it changed nothing visible, the screen that
  // follows those keys is already shown.
  if (!presenter_->NeedsPresent(ShownScreen(), now_ns)) KeysShown(now_ns);
}

// Ends the wait of the keys in both lists, at now_ns. Beyond kMaxLatencySamples the samples are
// dropped, but the lists are still emptied. A stamp later than now_ns counts as 0, since the
// unsigned difference would wrap.
void DesktopBackend::KeysShown(uint64_t now_ns) {
  for (const uint64_t delivered_ns : read_keys_ns_) {
    if (key_latencies_ns_.size() < kMaxLatencySamples)
      key_latencies_ns_.push_back(now_ns > delivered_ns ? now_ns - delivered_ns : 0);
  }
  read_keys_ns_.clear();
  for (const uint64_t delivered_ns : held_keys_ns_) {
    if (held_latencies_ns_.size() < kMaxLatencySamples)
      held_latencies_ns_.push_back(now_ns > delivered_ns ? now_ns - delivered_ns : 0);
  }
  held_keys_ns_.clear();
}

// Adds the time since the last count to the screen shown meanwhile, and a present when one
// was just made.
void DesktopBackend::CountPresent(uint64_t now_ns) {
  const std::string& name = ScreenName();
  auto it = std::find_if(screen_figures_.begin(), screen_figures_.end(),
                         [&](const ScreenFigures& f) { return f.name == name; });
  if (it == screen_figures_.end()) {
    screen_figures_.push_back({name, 0, 0, 0, 0});
    // push_back may have moved the elements, so the iterator is taken afresh.
    it = screen_figures_.end() - 1;
  }
  if (now_ns > figures_since_ns_) it->ns += now_ns - figures_since_ns_;
  figures_since_ns_ = now_ns;
  ++it->frames;
  it->pixels += presenter_->LastPixels();
  it->changed += presenter_->LastChangedPixels();
}

// One line per present: "full", or the pushed rectangles as x,y,w,h separated by blanks.
void DesktopBackend::LogPresent() {
  if (presenter_->LastWasFull()) {
    std::fputs("full", present_log_);
  } else {
    // Starts empty so that no blank leads the line. A present that is not full and pushed no
    // rectangles leaves an empty line.
    const char* separator = "";
    for (const SDL_Rect& r : presenter_->LastUpdates()) {
      std::fprintf(present_log_, "%s%d,%d,%d,%d", separator, r.x, r.y, r.w, r.h);
      separator = " ";
    }
  }
  std::fputc('\n', present_log_);
  // Flushed each time, so that whoever follows the log sees a present as soon as it is made.
  std::fflush(present_log_);
}

void DesktopBackend::PresentIfDue(uint64_t now_ns) {
  const Screen& screen = ShownScreen();
  // At 60 Hz, 50 ms gives 50,000,000 * 60 / 1e9 = slot 3. Even at 240 Hz the product fits 64 bits
  // for some 890 days.
  const uint64_t slot = now_ns * refresh_hz_ / 1'000'000'000ULL;
  if (slot == last_slot_ || !presenter_->NeedsPresent(screen, now_ns)) return;
  // Set before the attempt, so a failed present uses up its slot too and is not tried again until
  // a later one.
  last_slot_ = slot;
  if (!presenter_->Present(screen, now_ns)) {
    // A surface lost for good (the display's renderer gone) would leave a window that never
    // changes: after a while without one, the program says so and ends.
    if (failing_since_ns_ == 0) failing_since_ns_ = std::max<uint64_t>(now_ns, 1);
    // Measured from the first failure of an unbroken run: one present that succeeds sets
    // failing_since_ns_ back to 0.
    if (now_ns - failing_since_ns_ >= kMaxPresentFailureNs) {
      const char* why = SDL_GetError();
      std::fprintf(stderr, "vorkat: the window cannot show pictures any more%s%s\n",
                   *why ? ": " : "", why);
      EndProgram(1);
    }
    return;
  }
  failing_since_ns_ = 0;
  if (!test_screen_) MarkPresented();
  ++frames_;
  if (options_.stats) CountPresent(now_ns);
  // Negative until the first present succeeds, so the time is taken once. It runs from the start
  // of the process, with both ends on the boot clock instead of now_ns.
  if (first_frame_ms_ < 0) {
    first_frame_ms_ = static_cast<double>(BootNowNs() - process_start_boot_ns_) / 1e6;
  }
  // The keys read before this present are shown now that it is done.
  if (!read_keys_ns_.empty()) KeysShown(NowNs());
  // Comes after the present because the log line describes the presenter's last one.
  if (present_log_) LogPresent();
  if (!snapshot_path_.empty()) presenter_->WriteSnapshot(snapshot_path_);
}

void DesktopBackend::PrintStats() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time of all threads together, so it can exceed the elapsed seconds printed
  // beside it.
  const double cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::fprintf(stderr, "vorkat: stats: frames presented: %llu\n",
               static_cast<unsigned long long>(frames_));
  std::fprintf(stderr, "vorkat: stats: cpu seconds: %.3f in %.3f s\n", cpu_s,
               static_cast<double>(NowNs()) / 1e9);
  std::fprintf(stderr, "vorkat: stats: first frame: %.1f ms after start\n", first_frame_ms_);
  std::fprintf(stderr, "vorkat: stats: window presents: %s\n", presenter_->PathName());
  std::fprintf(stderr, "vorkat: stats: key to frame: p50 %.1f ms, p99 %.1f ms (%zu keys)\n",
               Percentile(key_latencies_ns_, 0.50), Percentile(key_latencies_ns_, 0.99),
               key_latencies_ns_.size());
  std::fprintf(stderr,
               "vorkat: stats: keys held up by a scene: %zu, key to frame p50 %.1f ms, p99 %.1f "
               "ms\n",
               held_latencies_ns_.size(), Percentile(held_latencies_ns_, 0.50),
               Percentile(held_latencies_ns_, 0.99));
  const double seconds = static_cast<double>(NowNs()) / 1e9;
  std::fprintf(stderr, "vorkat: stats: wake-ups: %llu (%.1f per second)\n",
               static_cast<unsigned long long>(wakeups_),
               seconds > 0 ? static_cast<double>(wakeups_) / seconds : 0.0);
  for (const ScreenFigures& f : screen_figures_) {
    // Both figures are divisors below.
    if (f.ns == 0 || f.frames == 0) continue;
    const double s = static_cast<double>(f.ns) / 1e9;
    // Rates are per second credited to this screen by CountPresent, not per second of the whole
    // run. The last figure is pixels pushed for each one changed: 3000 pushed and 1000 changed
    // print 3.00.
    std::fprintf(
        stderr,
        "vorkat: stats: screen %s: %.2f frames/s, %.0f pixels/frame, %.0f pixels/s "
        "presented, %.0f changed (%.2f times)\n",
        f.name.c_str(), static_cast<double>(f.frames) / s,
        static_cast<double>(f.pixels) / static_cast<double>(f.frames),
        static_cast<double>(f.pixels) / s, static_cast<double>(f.changed) / s,
        f.changed > 0 ? static_cast<double>(f.pixels) / static_cast<double>(f.changed) : 0.0);
  }
  const AudioOutput::Stats audio = audio_.GetStats();
  std::fprintf(stderr, "vorkat: stats: audio device opens: %llu\n",
               static_cast<unsigned long long>(audio.opens));
  std::string output = audio.output;
  if (!audio.notPulse.empty()) output += " (not PulseAudio: " + audio.notPulse + ")";
  // Tests audio.output because the local string may already carry the note added above.
  if (audio.output == "pulseaudio") {
    char figures[160];
    std::snprintf(figures, sizeof figures,
                  ", stream latency %.1f ms, at most %.1f ms; requests of at least %d frames",
                  audio.lastLatency_ms, audio.maxLatency_ms, audio.minRequestFrames);
    output += figures;
  }
  std::fprintf(stderr, "vorkat: stats: audio output: %s\n", output.c_str());
  if (audio.device) {
    std::fprintf(stderr,
                 "vorkat: stats: audio callbacks: %llu, late (underruns): %llu, longest %.3f ms\n",
                 static_cast<unsigned long long>(audio.callbacks),
                 static_cast<unsigned long long>(audio.late), audio.maxRender_ms);
    // The buffer's length is frames over rate: 480 frames at 48,000 Hz are 10.0 ms. An unknown
    // rate of 0 prints 0.0 instead of dividing.
    std::fprintf(stderr,
                 "vorkat: stats: audio restarts: %llu, first callback after last %.1f ms, at "
                 "most %.1f ms; buffer %d frames (%.1f ms)\n",
                 static_cast<unsigned long long>(audio.restarts), audio.lastRestart_ms,
                 audio.maxRestart_ms, audio.bufferFrames,
                 audio.rate_hz > 0 ? 1000.0 * audio.bufferFrames / audio.rate_hz : 0.0);
  }
}

}  // namespace platform::sdl
