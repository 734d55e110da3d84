// The stand-in page of the browser backend's native tests: records calls, answers as told.
#include <cstring>

#include "platform/web/web_glue.h"
#include "platform/web/web_glue_fake.h"

namespace web_fake {

// The one Page is a function-local static, built on first use, so the C entry points below and the
// tests all reach the same record.
Page& ThePage() {
  static Page page;
  return page;
}

// Assigning a fresh Page keeps the object itself, so a reference from ThePage() stays usable,
// while everything recorded before is gone.
void Reset() {
  ThePage() = Page{};
}

}  // namespace web_fake

extern "C" {

void vorkat_web_present(const uint8_t* rgba, int width, int height, const int32_t* rects,
                        int count) {
  web_fake::Present p;
  p.width = width;
  p.height = height;
  // Four ints per rectangle: x, y, width, height. With count 0 the list stays empty, which stands
  // for the whole picture.
  p.rects.assign(rects, rects + 4 * count);
  p.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  web_fake::Canvas& canvas = web_fake::ThePage().canvas;
  // On a new size the canvas starts from zeros, so what the rectangles leave out cannot show
  // pixels of the old size.
  if (canvas.width != width || canvas.height != height) {
    canvas.width = width;
    canvas.height = height;
    canvas.rgba.assign(p.rgba.size(), 0);
  }
  if (count == 0) {
    canvas.rgba = p.rgba;
  } else {
    for (int r = 0; r < count; ++r) {
      const int32_t* q = rects + 4 * r;
      for (int y = q[1]; y < q[1] + q[3]; ++y) {
        // Byte offset of the row's first pixel: x 600, y 400 at width 640 gives (400 * 640 + 600)
        // * 4 = 1026400. It serves both buffers, which have the same width.
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(q[0])) * 4;
        std::memcpy(canvas.rgba.data() + at, p.rgba.data() + at, static_cast<size_t>(q[2]) * 4);
      }
    }
  }
  // Moved only now, since the canvas is filled from p.rgba above.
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

void vorkat_web_audio_push(const float* samples, int count) {
  web_fake::ThePage().pushes.emplace_back(samples, samples + count);
}
}
