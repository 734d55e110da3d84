// Parts of the SDL desktop backend: the window presenter, key translation and sound output.
#pragma once

#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/display.h"
#include "present/present_tracker.h"
#include "present/scaler.h"

namespace platform::sdl {

// ---- Presentation (sdl_video.cpp, sdl_wayland_surface.cpp, sdl_x11_surface.cpp) ----

// The window surface on Wayland, where SDL 2 has only one behind a renderer (a full redraw by the
// GPU, or by the CPU where there is none, for every change): shared-memory buffers attached to
// SDL's own Wayland surface, drawn in full from a surface in memory and damaged only where the
// picture changed, as SDL's shared-memory window surface does on X11.
class WaylandSurface {
 public:
  // nullptr when the window is not a Wayland one or the compositor offers no shared memory.
  static std::unique_ptr<WaylandSurface> Open(SDL_Window* window);
  ~WaylandSurface();
  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;

  // The surface to draw into, at the window's size (a new one after a resize); nullptr when
  // the window has no size.
  SDL_Surface* Get();
  // Shows the surface, telling the compositor that `rects` changed (everything when `full`).
  // When the compositor still holds every buffer the picture waits (Pending) for the next call.
  // False when no buffer could be made.
  bool Update(const SDL_Rect* rects, int count, bool full);
  bool Pending() const;

  struct State;

 private:
  explicit WaylandSurface(SDL_Window* window);
  SDL_Window* window_;
  std::unique_ptr<State> state_;
};

// The window surface on X11: a shared-memory image of the program's own, pushed in one request
// per present with the changed rectangles as its clip list. SDL's own surface sends a request for
// every rectangle, and the X server's cost of those requests is most of what presenting the
// title's colour cycling (some 350 small rectangles a frame) costs it.
class X11Surface {
 public:
  // nullptr when the window is not an X11 one, or the server offers no MIT-SHM or shares no
  // memory with this process (a remote display); `why` then says which.
  static std::unique_ptr<X11Surface> Open(SDL_Window* window, std::string& why);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  // The surface to draw into, at the window's size (a new one after a resize); nullptr when
  // the window has no size, no image could be made or the last push failed (Error() then says
  // why). It waits, when the X server may still be reading the image, until it is done, so
  // that no drawing can tear the picture.
  SDL_Surface* Get();
  // Shows `rects` of the surface (all of it when `full`), without waiting for the server: the
  // next Get does. False after an X error: the surface is then of no further use and Error()
  // says what failed. Rectangles with the same `list_id` (not 0) as before are the same as
  // then: their clip list serves again.
  bool Update(const SDL_Rect* rects, int count, bool full, uint64_t list_id = 0);
  // Waits until the server is done with the last push, if it may not be (before a sleep that
  // its completion event would otherwise end); a failure shows in the next Get.
  void Settle();
  const std::string& Error() const { return error_; }

  struct State;

 private:
  explicit X11Surface(SDL_Window* window);
  SDL_Window* window_;
  std::unique_ptr<State> state_;
  std::string error_;
};

// The area that `count` rectangles cover (in any order, overlapping or not) as an X11 region
// keeps it: bands of rows, top to bottom, each of rectangles of the band's rows, left to right,
// neither overlapping nor touching, and no band the same as the one just above it. Handed over
// in this form, the X server takes a clip list as it is instead of sorting and merging it.
void YXBandedRects(const SDL_Rect* rects, int count, std::vector<SDL_Rect>& out);

// Shows a Screen in the window: every mode at 4:3 in the largest whole multiple of 640x480 that
// fits (letterboxed in black), scaled sharp or nearest (platform::Scaler), converting only the
// changed pixels and pushing only the changed rectangles of the window surface.
class Presenter {
 public:
  // The presenter finds the pixels of a colour change itself when nothing was drawn.
  Presenter(SDL_Window* window, Scaling scaling) : window_(window), scaling_(scaling) {
    SetPresenterFindsRecoloured(true);
  }
  ~Presenter() { SetPresenterFindsRecoloured(false); }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Draws into `surface` instead of SDL's window surface.
  void UseWaylandSurface(std::unique_ptr<WaylandSurface> surface) {
    wayland_ = std::move(surface);
    full_pending_ = true;
  }

  // Draws into `surface` instead of SDL's window surface. Should it fail, the presenter goes on
  // with SDL's, saying so on standard error when `verbose`.
  void UseX11Surface(std::unique_ptr<X11Surface> surface, bool verbose) {
    x11_ = std::move(surface);
    tracker_.JoinForRowPieces(true);
    x11_verbose_ = verbose;
    surface_ = nullptr;
    full_pending_ = true;
  }
  // How the window is shown: "x11-shm", "wayland-shm" or "sdl-surface".
  const char* PathName() const {
    return x11_ ? "x11-shm" : wayland_ ? "wayland-shm" : "sdl-surface";
  }

  // Before a sleep that the X server's events end: its answer to the last present is taken
  // now, so that it does not wake the program.
  void SettleX11() {
    if (x11_) x11_->Settle();
  }
  // The window was resized or exposed: the next present redraws everything.
  void Invalidate() { full_pending_ = true; }
  // The size the window really has on the screen (0: the surface's). Without a window manager
  // a fullscreen request leaves the window as it was, while SDL sizes its surface for the
  // whole display: the picture is then laid out in the part of the surface that shows.
  void SetShownSize(int width, int height);

  // True when presenting `screen` at `now_ns` would change what the window shows.
  bool NeedsPresent(const Screen& screen, uint64_t now_ns) const;
  // When the blinking text next changes phase, or UINT64_MAX when nothing on screen blinks.
  uint64_t NextBlinkNs(const Screen& screen, uint64_t now_ns) const;

  // Brings the window up to date with `screen`. Returns false when the window surface is not
  // available (the next call then retries everything).
  bool Present(const Screen& screen, uint64_t now_ns);

  // Writes what the window surface shows as a binary PPM (written to a temporary name, then
  // renamed, so that a reader never sees half a file).
  bool WriteSnapshot(const std::string& path) const;

  // What the last present pushed to the window: all of it, or these rectangles.
  bool LastWasFull() const { return last_full_; }
  const std::vector<SDL_Rect>& LastUpdates() const { return updates_; }
  // Window pixels the last present pushed, and (as window pixels) how many of them changed.
  uint64_t LastPixels() const;
  uint64_t LastChangedPixels() const { return last_changed_; }

 private:
  struct SourceRect {
    int x0, y0, x1, y1;  // inclusive, in source pixels
  };

  bool UpdateSurface();
  // After a failure of the X11 image: SDL's window surface from the next present on.
  void DropX11Surface();
  void UpdateLayout(int source_width, int source_height);
  void UpdateColours(const Screen& screen, bool& palette_changed);
  void CollectGraphicsRects(const Screen& screen, bool full);
  // Keeps of `rects_` (in a picture of `width` x `height` indexed pixels) what really changed.
  void KeepChanged(const uint8_t* source, int width, int height);
  // The same for a picture where nothing was drawn since the last present, only colours changed.
  void KeepRecoloured(const uint8_t* source, int width, int height);
  void CountChanged(int width, int height);
  // Writes the pixels of the colours that changed; false when the scaling blends pixels (the
  // changed rectangles are scaled then).
  bool FillRecoloured();
  void RenderText(const Screen& screen, uint64_t now_ns, bool full);
  void RenderCell(const Screen& screen, int row, int col, bool visible, bool cursor);
  void ScaleRect(const uint8_t* source, int stride, const SourceRect& rect);
  void FillBorders();

  SDL_Window* window_;
  Scaling scaling_;
  std::unique_ptr<WaylandSurface> wayland_;
  std::unique_ptr<X11Surface> x11_;
  bool x11_verbose_ = false;
  SDL_Surface* surface_ = nullptr;
  int surface_w_ = 0, surface_h_ = 0;
  int shown_w_ = 0, shown_h_ = 0;
  // The 4:3 picture area inside the window, and the scaling of the source onto it.
  int area_x_ = 0, area_y_ = 0, area_w_ = 0, area_h_ = 0;
  Scaler scaler_;
  // The surface takes 32-bit pixels of 8-bit channels, written directly; otherwise the picture
  // area is scaled into `buffer_` (XRGB8888) and converted.
  bool direct_ = true;
  std::vector<uint32_t> buffer_;

  std::array<uint32_t, 256> colours_{};  // palette in the surface's format (or XRGB8888)
  bool colours_valid_ = false;
  std::array<bool, 256> recoloured_{};  // the indices whose colour this present changes
  // While only colours change: the window rectangles of each index of the still picture (in
  // the picture area), and the rectangles pushed for each list of the tracker's, found once for
  // the picture (its runs id) at this size.
  struct FillKey {
    uint64_t runs_id;
    int area_x, area_y, area_w, area_h;
    bool operator==(const FillKey&) const = default;
  };
  FillKey fill_key_{0, 0, 0, 0, 0};
  std::array<std::vector<Rect>, 256> index_out_;
  std::array<bool, 256> index_out_valid_{};
  struct KeptUpdates {
    uint64_t list_id;
    std::vector<SDL_Rect> updates;
  };
  std::vector<KeptUpdates> kept_updates_;
  size_t kept_updates_next_ = 0;

  PresentTracker tracker_;
  bool full_pending_ = true;
  bool last_full_ = false;
  bool presented_once_ = false;
  Mode mode_seen_ = Mode::None;
  uint64_t last_changed_ = 0;
  std::vector<Rect> candidates_;
  std::vector<Rect> changed_;

  // The text screen as indexed pixels (720x400) and what each cell was drawn as.
  std::vector<uint8_t> text_pixels_;
  std::vector<uint32_t> cell_keys_;

  std::vector<SourceRect> rects_;
  std::vector<SDL_Rect> updates_;
};

// The size the X server gives the window (sdl_x11.cpp); false when it is not an X11 window.
bool X11WindowSize(SDL_Window* window, int& width, int& height);
// Sleeps until the X connection of `window` has an event for SDL to read or `timeout_ms` pass
// (1: an event may be there, 0: the time passed); -1 at once when it is not an X11 window.
// Unlike SDL_WaitEventTimeout it pumps nothing: the caller's next SDL_PumpEvents reads the
// events, once.
int X11WaitForEvent(SDL_Window* window, int timeout_ms);

// ---- Keyboard (sdl_keys.cpp) ----

struct Key {
  bool extended = false;  // NUL + scan code
  int code = 0;           // character (code page 437) or scan code
};

// Turns SDL key and text events into the program's key codes, each press once.
class KeyTranslator {
 public:
  static constexpr int kMaxKeys = 32;
  struct Result {
    bool toggleFullscreen = false;
    int count = 0;
    std::array<Key, kMaxKeys> keys{};
  };

  Result OnKeyDown(const SDL_KeyboardEvent& event);
  Result OnTextInput(const char* utf8);

 private:
  // The character a key just delivered itself, which its text event must not deliver again.
  int suppress_text_ = -1;
};

// ---- Sound (sdl_audio.cpp, pulse_audio.cpp) ----

// Plays the tone generator through a PulseAudio server (PipeWire's pulse server too) with a
// stream of its own (pulse_audio.cpp) when one answers and SDL_AUDIODRIVER is not set, else
// through an SDL audio device. SDL's PulseAudio driver cannot be told the stream's buffer
// attributes: its small minimum request makes the server wake about every 11 ms, which costs
// the server more than the whole program does.
class AudioOutput {
 public:
  // SDL's device takes this many frames per callback (about 43 ms at 48 kHz).
  static constexpr int kDeviceFrames = 2048;

  AudioOutput(bool mute, int volume);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Takes `source`. Muted, no device is ever opened; otherwise one is opened now to learn that
  // sound can play. Returns whether a device plays the sound.
  bool Open(AudioSource* source);
  // The program's thread, at every turn of a wait: while no device pulls, advances the source
  // on the program's clock (`now_ns`), so that every tone starts on its tick; stops the device
  // after a short silence and starts it again as soon as the source has something to play.
  void Pump(uint64_t now_ns);
  // When Pump must run next to keep the source on time (UINT64_MAX: not before a key).
  uint64_t NextPumpNs(uint64_t now_ns) const;
  // A device pulls the sound now.
  bool DevicePlaying() const { return state_ == State::Playing; }
  void Close();

  // What the device's callbacks did, for --stats: a callback is late when it came more than
  // two buffers' time after the one before (the device ran dry; on a PulseAudio stream, when
  // the server reports that the stream ran dry). A restart's delay runs from the program's
  // asking for sound to the first callback.
  struct Stats {
    bool device = false;
    uint64_t opens = 0;
    uint64_t callbacks = 0;
    uint64_t late = 0;
    double maxRender_ms = 0;
    uint64_t restarts = 0;
    double lastRestart_ms = 0;
    double maxRestart_ms = 0;
    int bufferFrames = 0;
    int rate_hz = 0;
    // "pulseaudio", "sdl DRIVER" or "none", and why not PulseAudio when not.
    std::string output = "none";
    std::string notPulse;
    // PulseAudio only: the server's minimum request, and the stream's whole latency
    // (pa_stream_get_latency, sampled about once a second while it plays; 0: no sample).
    int minRequestFrames = 0;
    double lastLatency_ms = 0;
    double maxLatency_ms = 0;
  };
  Stats GetStats() const;

  struct Pulse;  // pulse_audio.cpp
  struct PulseDeleter {
    void operator()(Pulse* pulse) const;
  };

 private:
  enum class State : uint8_t { Off, Stopped, Playing };
  static void Callback(void* user, Uint8* stream, int len);
  // The callbacks of both outputs: renders `frames` into `out` (gain, silence, sample count),
  // and then notes the callback's time.
  void RenderFrames(float* out, int frames);
  void CallbackDone(uint64_t start_ns);
  bool OpenDevice();
  void StopDevice(uint64_t now_ns);
  void AdvanceTo(uint64_t now_ns);
  // The PulseAudio output (pulse_audio.cpp). OpenPulse connects to the server and starts a
  // stream, waiting until it plays; false (with `why`) when no server answers or the stream
  // fails. StartPulseStream starts one more without waiting: a failure shows in PulseFailed.
  bool OpenPulse(std::string& why);
  bool StartPulseStream(std::string& why);
  void StopPulseStream();
  bool PulseFailed(std::string& why) const;
  void PumpPulse(uint64_t now_ns);  // asks for the stream's latency about once a second
  void AddPulseStats(Stats& stats) const;
  void ClosePulse();

  float gain_;
  bool mute_;
  AudioSource* source_ = nullptr;
  State state_ = State::Off;
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<Pulse, PulseDeleter> pulse_;
  std::string output_ = "none";  // for --stats: what played the sound
  std::string not_pulse_;
  std::string error_;  // why the last device or stream did not open
  int rate_hz_ = 48000;
  int buffer_frames_ = kDeviceFrames;
  bool audio_subsystem_ = false;
  // Program's thread: samples the source has given in all, and the clock they stand for while
  // no device pulls (base_ns_ at base_samples_).
  uint64_t base_ns_ = 0;
  uint64_t base_samples_ = 0;
  uint64_t restart_asked_ns_ = 0;
  // Written by the callback thread only (and by the program's thread while no device pulls).
  uint64_t last_callback_ns_ = 0;
  uint64_t silent_frames_ = 0;
  std::atomic<uint64_t> samples_{0};
  std::atomic<bool> silent_{false};
  std::atomic<uint64_t> first_callback_ns_{0};
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<uint64_t> late_callbacks_{0};
  std::atomic<uint64_t> max_render_ns_{0};
  uint64_t opens_ = 0;
  uint64_t restarts_ = 0;
  uint64_t last_restart_ns_ = 0;
  uint64_t max_restart_ns_ = 0;
};

// The largest scale (device pixels per window unit) of the Wayland compositor's outputs; 1 when
// there is no compositor.
int WaylandOutputScale();

// ---- The window (sdl_window_size.cpp) and the shell (sdl_shell.cpp) ----

// The window's size as a multiple of 640x480: `requested` (--scale) where the window fits the
// screen's usable area, else the largest whole factor that fits, saying so on standard error;
// with `requested` 0 that factor, at most 2. `on_wayland`: SDL 2 gives the display's size in
// device pixels there, and the window's in the compositor's units; the first is divided by the
// output's scale. Needs SDL's video subsystem.
int WindowScale(int requested, bool on_wayland);

// Runs the user's shell in the controlling terminal and waits for it; false when there is no
// terminal or the shell could not be started. A SIGTERM meanwhile hangs the shell up and sets
// `terminated`.
bool RunTerminalShell(bool& terminated);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread for its lifetime, so that the threads
// that libraries start meanwhile inherit the mask and the signals always reach the main thread,
// whose event wait they interrupt.
class TerminationSignalsBlocked {
 public:
  TerminationSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~TerminationSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
  TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace platform::sdl
