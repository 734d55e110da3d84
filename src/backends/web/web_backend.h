// Parts of the browser backend: the canvas presenter and the sound feed of the page's audio.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/backend.h"
#include "machine/display.h"
#include "present/present_tracker.h"
#include "present/scaler.h"
#include "present/shared.h"

namespace platform::web {

// What vorkat_web_poll reports.
constexpr int kPageKeys = 1;     // keys are queued
constexpr int kPageStarted = 2;  // the first click or key came: the program may run
constexpr int kPageSeed = 4;     // a test set the random state
constexpr int kPageState = 8;    // a test asks for the program's state
constexpr int kPageAway = 16;    // the page was hidden or lost the focus, or came back
constexpr int kPageLayout = 32;  // the canvas changed its size on the page (device pixels)

// Shows the display's Screen on the page's canvas with sharp pixels. Along an axis where the
// canvas's size on the page (in device pixels) is a whole multiple of the mode's native size
// (640x480, 320x200, 720x400), the canvas keeps the native size and the page enlarges it (CSS,
// pixelated); along any other axis the canvas has the size on the page and the area-weighted
// scaler fills it, so that every source pixel gets its exact share, and the page shows it 1:1.
// Only the changed rectangles are converted, scaled and drawn.
class Presenter {
 public:
  // The next present redraws everything.
  void Invalidate() { full_pending_ = true; }
  // The canvas's size on the page in device pixels (0 when not known: the native picture).
  void SetDisplaySize(int width, int height);

  // True when presenting `screen` at `now_ns` would change what the canvas shows.
  bool NeedsPresent(const Screen& screen, uint64_t now_ns) const;
  // When the blinking text next changes phase, or UINT64_MAX when nothing on screen blinks.
  uint64_t NextBlinkNs(uint64_t now_ns) const;

  // Brings the canvas up to date with `screen`.
  void Present(const Screen& screen, uint64_t now_ns);

 private:
  void UpdateColours(const Screen& screen);
  // Fills rects_ with the changed native rectangles (inclusive); converts them into rgba_ when
  // the canvas holds the native picture.
  void RenderGraphics(const Screen& screen, bool full);
  void RenderText(const Screen& screen, uint64_t now_ns, bool full);
  // Scales the changed rectangles into scaled_pixels_; rects_ become the canvas's rectangles.
  void ScaleChanged(const Screen& screen);

  int width_ = 0, height_ = 0;         // the native picture
  int display_w_ = 0, display_h_ = 0;  // the canvas on the page, device pixels
  int canvas_w_ = 0, canvas_h_ = 0;    // the canvas's own pixels
  bool scaled_ = false;                // the canvas holds scaled_pixels_, not rgba_
  // The native picture as RGBA bytes (one uint32_t a pixel, little-endian: R, G, B, A).
  std::vector<uint32_t> rgba_;
  std::vector<uint8_t> rgb_;             // the text screen from the shared renderer
  std::vector<uint32_t> text_rgba_;      // the same as RGBA
  std::vector<uint32_t> scaled_pixels_;  // the canvas's pixels when scaled_
  Scaler scaler_;
  std::vector<Rect> rects_;          // the changed native rectangles
  std::vector<Rect> candidates_;     // what the screen says may have changed
  std::vector<int32_t> page_rects_;  // x, y, width, height of each changed canvas rectangle
  std::array<uint32_t, 256> colours_{};
  bool colours_valid_ = false;

  PresentTracker tracker_;
  bool full_pending_ = true;
  bool presented_once_ = false;
  Mode mode_seen_ = Mode::None;
};

// Renders the program's sound as its clock advances, to exactly the sample count the bench
// renders for the same time, and hands it to the page while the speaker sounds. The page plays
// each sample a fixed latency after real time reaches it, the chunks back to back; after a
// second of silence the feed lets the output rest (the page suspends it when no sound follows
// for a while: a running output costs CPU in the browser even when silent) and starts it again
// with the next sound.
class AudioFeed {
 public:
  static constexpr int kDefaultRate_hz = 48000;

  void Open(AudioSource* source) { source_ = source; }

  // The program's clock reached `now_ns` (real time: `real_ns`): renders the samples that
  // became due, and hands them over once kSendSamples are staged.
  void RenderTo(uint64_t now_ns, uint64_t real_ns);
  // Hands over what is staged (the program is about to sleep).
  void Flush(uint64_t real_ns);
  // True while the page plays sound: the backend must come back within kFeedIntervalNs of the
  // program's clock.
  bool Active() const { return active_; }
  // Stops the output for good (the program ends).
  void Close();

  static constexpr uint64_t kFeedIntervalNs = 10'000'000;

 private:
  void Stage(const float* samples, int count);

  static constexpr int kChunk = 1024;
  // Samples are handed over before each sleep, or once 40 ms wait; more than 80 ms never wait
  // (the page plays a sample 50 ms after real time reached it, so that the feed may come back up
  // to 20 ms late).
  static constexpr int kSendSamples = kDefaultRate_hz * 40 / 1000;
  static constexpr int kMaxStaged = kDefaultRate_hz * 80 / 1000;
  static constexpr double kIdleAfter_s = 1.0;

  AudioSource* source_ = nullptr;
  int rate_hz_ = kDefaultRate_hz;
  bool rate_known_ = false;
  bool active_ = false;
  bool closed_ = false;
  uint64_t due_ = 0;         // samples of the clock rendered so far
  uint64_t silent_run_ = 0;  // samples of silence rendered since the last sound
  std::array<float, kChunk> buffer_{};
  std::array<float, kMaxStaged> staged_{};
  int staged_count_ = 0;
};

}  // namespace platform::web
