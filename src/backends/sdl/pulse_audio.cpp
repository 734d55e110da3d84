// Sound through a PulseAudio server (or PipeWire's pulse server): a stream of the program's own
// on libpulse's threaded main loop, with buffer attributes that SDL's driver cannot set.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

constexpr uint32_t kPulseRateHz = 48000;
// The stream's whole latency and the server's minimum request. With PA_STREAM_ADJUST_LATENCY the
// server keeps about (latency - 2 * minimum request) / 2 in the sink and the rest in the
// stream's buffer, and wakes once per the sink's share. SDL's PulseAudio driver asks for 2,048
// frames and leaves the minimum request to the server (about a quarter of it): a null sink then
// wakes every 11 ms. A small minimum request makes that about 20 ms for the same latency: in a
// game on a null sink the server then takes 1.0-1.1 % of a core instead of 1.5-1.9 %, and the
// program 0.7 % instead of 0.9 %. 45 ms keeps the latency that pa_stream_get_latency reports
// below 45 ms (48 ms gave up to 47.6 for no clear saving).
constexpr uint64_t kLatency_us = 45'000;
constexpr uint64_t kMinRequest_us = 2'000;
// The longest wait for the server at start-up (connecting, the first stream).
constexpr int kAnswerTimeout_s = 2;
// The stream's latency is asked for this long after a stream starts, and then this often.
constexpr uint64_t kFirstLatencyNs = 200'000'000;
constexpr uint64_t kLatencyEveryNs = 1'000'000'000;

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint32_t BytesFor(uint64_t us) {
  return static_cast<uint32_t>(us * kPulseRateHz / 1'000'000 * sizeof(float));
}

// The functions of libpulse this output calls. The library is loaded at run time, as SDL loads
// it: the program runs without it (through SDL's other drivers), and a muted run never loads it.
// clang-format off
#define VORKAT_PULSE_FUNCTIONS(X) \
  X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start) \
  X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock) \
  X(pa_threaded_mainloop_wait) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_get_api) \
  X(pa_proplist_new) X(pa_proplist_sets) X(pa_proplist_free) X(pa_context_new_with_proplist) \
  X(pa_context_unref) X(pa_context_connect) X(pa_context_disconnect) X(pa_context_get_state) \
  X(pa_context_set_state_callback) X(pa_context_errno) X(pa_strerror) X(pa_stream_new) \
  X(pa_stream_unref) X(pa_stream_connect_playback) X(pa_stream_disconnect) \
  X(pa_stream_get_state) X(pa_stream_set_state_callback) X(pa_stream_set_write_callback) \
  X(pa_stream_set_underflow_callback) X(pa_stream_begin_write) X(pa_stream_cancel_write) \
  X(pa_stream_write) X(pa_stream_get_buffer_attr) X(pa_stream_update_timing_info) \
  X(pa_stream_get_latency) X(pa_operation_unref)
// clang-format on

struct PulseLibrary {
#define VORKAT_PULSE_POINTER(name) decltype(&::name) name = nullptr;
  VORKAT_PULSE_FUNCTIONS(VORKAT_PULSE_POINTER)
#undef VORKAT_PULSE_POINTER
};

// libpulse, loaded once and kept; nullptr (with `why`) when it or one of its functions is missing.
const PulseLibrary* LoadPulse(std::string& why) {
  static PulseLibrary library;
  static std::string error;
  static const bool loaded = [] {
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* text = dlerror();
      error = text ? text : "libpulse.so.0 did not load";
      return false;
    }
#define VORKAT_PULSE_LOOKUP(name)                                                \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
  if (!library.name) {                                                           \
    error = "libpulse.so.0 has no " #name;                                       \
    return false;                                                                \
  }
    VORKAT_PULSE_FUNCTIONS(VORKAT_PULSE_LOOKUP)
#undef VORKAT_PULSE_LOOKUP
    return true;
  }();
  if (!loaded) why = error;
  return loaded ? &library : nullptr;
}

}  // namespace

// The connection to the server and the stream that plays, if any. The program's thread calls
// libpulse with the main loop's lock held; the callbacks run on the main loop's thread, which
// holds the lock while it runs them.
struct AudioOutput::Pulse {
  AudioOutput* owner = nullptr;
  const PulseLibrary* lib = nullptr;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  // Under the lock: a wait's time limit.
  pa_time_event* timeout = nullptr;
  bool timed_out = false;
  // The error of a failed context or stream (a libpulse error code), 0 while all is well.
  std::atomic<int> failed{0};
  // The stream's latency, asked for by the program's thread and read on the main loop's.
  std::atomic<bool> latency_pending{false};
  std::atomic<uint64_t> last_latency_us{0};
  std::atomic<uint64_t> max_latency_us{0};
  uint64_t next_latency_ns = 0;
  // The server's buffer attributes of the stream (program's thread).
  uint32_t tlength_bytes = 0;
  uint32_t minreq_bytes = 0;

  std::string Error(int code) const { return lib->pa_strerror(code); }
  std::string ContextError() const { return Error(lib->pa_context_errno(context)); }
  void Lock() const { lib->pa_threaded_mainloop_lock(loop); }
  void Unlock() const { lib->pa_threaded_mainloop_unlock(loop); }

  // Under the lock: waits on the main loop until `done` holds or kAnswerTimeout_s passed.
  template <typename Done>
  bool WaitUntil(Done done) {
    pa_mainloop_api* api = lib->pa_threaded_mainloop_get_api(loop);
    timeval when{};
    gettimeofday(&when, nullptr);
    when.tv_sec += kAnswerTimeout_s;
    timed_out = false;
    timeout = api->time_new(api, &when, &Pulse::Timeout, this);
    bool ok = done();
    while (!ok && !timed_out && failed.load() == 0) {
      lib->pa_threaded_mainloop_wait(loop);
      ok = done();
    }
    if (timeout) api->time_free(timeout);
    timeout = nullptr;
    return ok;
  }

  void NoteBufferAttributes() {
    if (const pa_buffer_attr* attr = lib->pa_stream_get_buffer_attr(stream)) {
      tlength_bytes = attr->tlength;
      minreq_bytes = attr->minreq;
    }
  }

  static void Timeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
    auto* self = static_cast<Pulse*>(user);
    self->timed_out = true;
    self->lib->pa_threaded_mainloop_signal(self->loop, 0);
  }

  static void ContextState(pa_context* context, void* user) {
    auto* self = static_cast<Pulse*>(user);
    const pa_context_state_t state = self->lib->pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
      const int code = self->lib->pa_context_errno(context);
      self->failed.store(code != 0 ? code : PA_ERR_CONNECTIONTERMINATED);
    }
    self->lib->pa_threaded_mainloop_signal(self->loop, 0);
  }

  static void StreamState(pa_stream* stream, void* user) {
    auto* self = static_cast<Pulse*>(user);
    if (!PA_STREAM_IS_GOOD(self->lib->pa_stream_get_state(stream))) {
      const int code = self->lib->pa_context_errno(self->context);
      self->failed.store(code != 0 ? code : PA_ERR_BADSTATE);
    }
    self->lib->pa_threaded_mainloop_signal(self->loop, 0);
  }

  // The server asks for `bytes`: they are rendered straight into libpulse's buffers.
  static void Write(pa_stream* stream, size_t bytes, void* user) {
    auto* self = static_cast<Pulse*>(user);
    AudioOutput& out = *self->owner;
    const uint64_t start_ns = SteadyNs();
    while (bytes >= sizeof(float)) {
      void* data = nullptr;
      size_t size = bytes;
      if (self->lib->pa_stream_begin_write(stream, &data, &size) < 0 || !data) break;
      size = std::min(size, bytes);
      size -= size % sizeof(float);
      if (size == 0) {
        self->lib->pa_stream_cancel_write(stream);
        break;
      }
      out.RenderFrames(static_cast<float*>(data), static_cast<int>(size / sizeof(float)));
      if (self->lib->pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
      bytes -= size;
    }
    out.CallbackDone(start_ns);
  }

  // The stream ran dry: the server played silence until more came.
  static void Underflow(pa_stream*, void* user) {
    static_cast<Pulse*>(user)->owner->late_callbacks_.fetch_add(1, std::memory_order_relaxed);
  }

  static void LatencyKnown(pa_stream* stream, int success, void* user) {
    auto* self = static_cast<Pulse*>(user);
    pa_usec_t latency_us = 0;
    int negative = 0;
    if (success && self->lib->pa_stream_get_latency(stream, &latency_us, &negative) == 0 &&
        !negative) {
      self->last_latency_us.store(latency_us);
      if (latency_us > self->max_latency_us.load()) self->max_latency_us.store(latency_us);
    }
    self->latency_pending.store(false);
  }
};

void AudioOutput::PulseDeleter::operator()(Pulse* pulse) const {
  delete pulse;
}

bool AudioOutput::OpenPulse(std::string& why) {
  const PulseLibrary* lib = LoadPulse(why);
  if (!lib) return false;
  pulse_.reset(new Pulse);
  Pulse& p = *pulse_;
  p.owner = this;
  p.lib = lib;
  const auto fail = [&](const std::string& reason) {
    why = reason;
    ClosePulse();
    pulse_.reset();
    return false;
  };
  p.loop = lib->pa_threaded_mainloop_new();
  if (!p.loop) return fail("libpulse made no main loop");
  pa_proplist* properties = lib->pa_proplist_new();
  lib->pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "VORKAT");
  lib->pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.vorkat.Vorkat");
  lib->pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.vorkat.Vorkat");
  lib->pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
  p.context = lib->pa_context_new_with_proplist(lib->pa_threaded_mainloop_get_api(p.loop), "VORKAT",
                                                properties);
  lib->pa_proplist_free(properties);
  if (!p.context) return fail("libpulse made no context");
  lib->pa_context_set_state_callback(p.context, &Pulse::ContextState, &p);
  // Never start a server: where none runs, SDL's drivers play (or nothing does).
  if (lib->pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return fail("no PulseAudio server: " + p.ContextError());
  {
    // libpulse's thread must not take the termination signals from the main thread.
    TerminationSignalsBlocked blocked;
    if (lib->pa_threaded_mainloop_start(p.loop) < 0) return fail("libpulse's thread did not start");
  }
  p.Lock();
  const bool connected =
      p.WaitUntil([&] { return lib->pa_context_get_state(p.context) == PA_CONTEXT_READY; });
  const bool answered = !p.timed_out;
  p.Unlock();
  if (!connected) {
    return fail(answered ? "no PulseAudio server: " + p.Error(p.failed.load())
                         : "the PulseAudio server did not answer");
  }
  rate_hz_ = static_cast<int>(kPulseRateHz);
  last_callback_ns_ = 0;
  silent_frames_ = 0;
  silent_.store(false);
  first_callback_ns_.store(0);
  std::string stream_error;
  bool playing = StartPulseStream(stream_error);
  if (playing) {
    p.Lock();
    playing = p.WaitUntil([&] { return lib->pa_stream_get_state(p.stream) == PA_STREAM_READY; });
    if (playing) p.NoteBufferAttributes();
    if (!playing) stream_error = p.failed.load() != 0 ? p.Error(p.failed.load()) : "no answer";
    p.Unlock();
  }
  if (playing) return true;
  // A server that answers but plays nothing is worth a line: SDL's drivers get their turn.
  std::fprintf(stderr, "vorkat: the PulseAudio stream did not start (%s); trying SDL's audio.\n",
               stream_error.c_str());
  return fail("the PulseAudio stream did not start: " + stream_error);
}

bool AudioOutput::StartPulseStream(std::string& why) {
  Pulse& p = *pulse_;
  const PulseLibrary& lib = *p.lib;
  p.failed.store(0);
  p.latency_pending.store(false);
  p.next_latency_ns = 0;
  p.Lock();
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kPulseRateHz, 1};
  p.stream = lib.pa_stream_new(p.context, "VORKAT", &format, nullptr);
  if (!p.stream) {
    why = p.ContextError();
    p.Unlock();
    return false;
  }
  lib.pa_stream_set_state_callback(p.stream, &Pulse::StreamState, &p);
  lib.pa_stream_set_write_callback(p.stream, &Pulse::Write, &p);
  lib.pa_stream_set_underflow_callback(p.stream, &Pulse::Underflow, &p);
  pa_buffer_attr attr{};
  attr.maxlength = UINT32_MAX;
  attr.tlength = BytesFor(kLatency_us);
  attr.prebuf = UINT32_MAX;
  attr.minreq = BytesFor(kMinRequest_us);
  attr.fragsize = UINT32_MAX;
  if (lib.pa_stream_connect_playback(p.stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                     nullptr) < 0) {
    why = p.ContextError();
    lib.pa_stream_unref(p.stream);
    p.stream = nullptr;
    p.Unlock();
    return false;
  }
  p.Unlock();
  return true;
}

void AudioOutput::StopPulseStream() {
  Pulse& p = *pulse_;
  const PulseLibrary& lib = *p.lib;
  p.Lock();
  if (p.stream) {
    // With the lock held no callback runs, and none runs after these.
    lib.pa_stream_set_state_callback(p.stream, nullptr, nullptr);
    lib.pa_stream_set_write_callback(p.stream, nullptr, nullptr);
    lib.pa_stream_set_underflow_callback(p.stream, nullptr, nullptr);
    if (lib.pa_stream_get_state(p.stream) == PA_STREAM_READY) p.NoteBufferAttributes();
    lib.pa_stream_disconnect(p.stream);
    lib.pa_stream_unref(p.stream);
    p.stream = nullptr;
  }
  p.latency_pending.store(false);
  p.Unlock();
}

bool AudioOutput::PulseFailed(std::string& why) const {
  const int code = pulse_->failed.load();
  if (code == 0) return false;
  why = pulse_->Error(code);
  return true;
}

void AudioOutput::PumpPulse(uint64_t now_ns) {
  Pulse& p = *pulse_;
  if (p.latency_pending.load() || now_ns < p.next_latency_ns) return;
  if (p.next_latency_ns == 0) {
    p.next_latency_ns = now_ns + kFirstLatencyNs;
    return;
  }
  p.next_latency_ns = now_ns + kLatencyEveryNs;
  const PulseLibrary& lib = *p.lib;
  p.Lock();
  if (p.stream && lib.pa_stream_get_state(p.stream) == PA_STREAM_READY) {
    p.NoteBufferAttributes();
    if (pa_operation* asked =
            lib.pa_stream_update_timing_info(p.stream, &Pulse::LatencyKnown, &p)) {
      p.latency_pending.store(true);
      lib.pa_operation_unref(asked);
    }
  }
  p.Unlock();
}

void AudioOutput::ClosePulse() {
  Pulse& p = *pulse_;
  const PulseLibrary& lib = *p.lib;
  if (!p.loop) return;
  StopPulseStream();
  p.Lock();
  if (p.context) {
    lib.pa_context_set_state_callback(p.context, nullptr, nullptr);
    lib.pa_context_disconnect(p.context);
    lib.pa_context_unref(p.context);
    p.context = nullptr;
  }
  p.Unlock();
  lib.pa_threaded_mainloop_stop(p.loop);
  lib.pa_threaded_mainloop_free(p.loop);
  p.loop = nullptr;
}

void AudioOutput::AddPulseStats(Stats& stats) const {
  const Pulse& p = *pulse_;
  stats.bufferFrames = static_cast<int>(p.tlength_bytes / sizeof(float));
  stats.minRequestFrames = static_cast<int>(p.minreq_bytes / sizeof(float));
  stats.lastLatency_ms = static_cast<double>(p.last_latency_us.load()) / 1e3;
  stats.maxLatency_ms = static_cast<double>(p.max_latency_us.load()) / 1e3;
}

}  // namespace platform::sdl
