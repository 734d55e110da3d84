// The stand-in page of the browser backend's native tests: records calls, answers as told.
#include <cstring>

#include "backends/web/web_gamepad.h"
#include "backends/web/web_glue.h"
#include "backends/web/web_glue_fake.h"

namespace web_fake {

// Plays the browser for the backend's native tests: the extern "C" functions that the backend
// calls either work on one static Page or give a fixed answer. A test fills the Page's keys, clock
// offsets and display size beforehand, and afterwards reads what the calls recorded in it. Time
// moves only when the backend sleeps or a test sets it. The Page outlives a single test, so Reset
// has to run before each one.
Page& ThePage() {
  static Page page;
  return page;
}

// The Page is assigned in place, so a reference from ThePage() stays valid, but references to its
// recorded presents or keys do not.
void Reset() {
  ThePage() = Page{};
}

}  // namespace web_fake

extern "C" {

double emscripten_get_now() {
  return web_fake::ThePage().now_ms;
}

void vorkat_web_init() {}

double vorkat_web_seconds_since_midnight() {
  return 43200;
}

int vorkat_web_poll() {
  const web_fake::Page& page = web_fake::ThePage();
  // Bit 0 means a key waits and bit 1 that the page has started: 3 is both, 2 is started with no
  // keys.
  return (page.started ? 2 : 0) | (page.keys.empty() ? 0 : 1);
}

int vorkat_web_next_key() {
  web_fake::Page& page = web_fake::ThePage();
  if (page.keys.empty()) {
    // Clearing the holder keeps vorkat_web_key_holder from answering for the key before.
    page.holder = 0;
    return 0;
  }
  const auto [key, holder] = page.keys.front();
  page.keys.pop_front();
  page.holder = holder;
  return key;
}

int vorkat_web_key_holder() {
  return web_fake::ThePage().holder;
}

int vorkat_web_next_release() {
  return 0;
}

int vorkat_web_page_away() {
  return 0;
}

double vorkat_web_take_seed() {
  return 0;
}

void vorkat_web_publish_state(const char*) {}

void vorkat_web_sleep(double ms) {
  web_fake::Page& page = web_fake::ThePage();
  page.sleeps.push_back(ms);
  if (ms < 0) ms = 1000;  // forever: a second is enough for a test to notice
  // The lateness sees the replaced value: a sleep of -1 is recorded as -1, but moves the clock by
  // 1000 + lateness(1000).
  page.now_ms += ms + (page.lateness ? page.lateness(ms) : 0.0);
}

void vorkat_web_ended(int) {}

void vorkat_web_paused(const char*, const char*) {}

void vorkat_web_line_entry(int active) {
  web_fake::ThePage().lineEntries.push_back(active);
}

void vorkat_web_pad_init() {}

int vorkat_web_next_pad_event() {
  return 0;
}

void vorkat_web_begin_file_update(const char*) {}

void vorkat_web_end_file_update(const char*) {}

void vorkat_web_present(const uint8_t* rgba, int width, int height, const int32_t* rects,
                        int count) {
  web_fake::Present p;
  p.width = width;
  p.height = height;
  // A rectangle is four numbers: x, y, width, height. With a count of 0 the list stays empty,
  // which stands for the whole picture.
  p.rects.assign(rects, rects + 4 * count);
  p.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  web_fake::Canvas& canvas = web_fake::ThePage().canvas;
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
    // A new size wipes the canvas, so a partial present right after it leaves zeros outside its
    // rectangles.
    canvas.rgba.assign(p.rgba.size(), 0);
  }
  if (count == 0) {
    canvas.rgba = p.rgba;
  } else {
    for (int r = 0; r < count; ++r) {
      const int32_t* q = rects + 4 * r;
      for (int y = q[1]; y < q[1] + q[3]; ++y) {
        // Byte offset of the row's first pixel: x 5, y 2 at width 640 gives (2 * 640 + 5) * 4 =
        // 5140. Rectangles must lie inside the picture, as nothing clips them here.
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(q[0])) * 4;
        std::memcpy(canvas.rgba.data() + at, p.rgba.data() + at, static_cast<size_t>(q[2]) * 4);
      }
    }
  }
  web_fake::ThePage().presents.push_back(std::move(p));
}

int vorkat_web_display_width() {
  return web_fake::ThePage().displayWidth;
}

int vorkat_web_display_height() {
  return web_fake::ThePage().displayHeight;
}

int vorkat_web_audio_rate() {
  return web_fake::ThePage().audioRate_hz;
}

void vorkat_web_audio_activate(int on) {
  web_fake::ThePage().activations.push_back(on);
}

void vorkat_web_audio_push(const float* samples, int count, int ahead) {
  // Both lists grow together, so pushes[i] belongs to aheads[i].
  web_fake::ThePage().pushes.emplace_back(samples, samples + count);
  web_fake::ThePage().aheads.push_back(ahead);
}
}
