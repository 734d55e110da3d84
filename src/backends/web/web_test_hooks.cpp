// A hook of the browser tests: the presenter's scaler applied to a picture the test hands in, so
// that a test can compare the canvas with the bench's picture scaled the same way.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "present/scaler.h"

namespace {

std::vector<uint32_t> g_source, g_scaled;

}  // namespace

extern "C" {

// Room for a source picture of `pixels` RGBA pixels; the test writes it there.
EMSCRIPTEN_KEEPALIVE uint32_t* vorkat_web_test_source(int pixels) {
  g_source.assign(static_cast<size_t>(pixels > 0 ? pixels : 0), 0);
  return g_source.data();
}

// The source picture (`width` x `height`) scaled sharply to `out_width` x `out_height`, as the
// presenter scales it for a canvas of that size.
EMSCRIPTEN_KEEPALIVE const uint32_t* vorkat_web_test_scale(int width, int height, int out_width,
                                                           int out_height) {
  if (width < 1 || height < 1 || out_width < 1 || out_height < 1 ||
      g_source.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return nullptr;
  }
  platform::Scaler scaler;
  scaler.Configure(width, height, out_width, out_height, platform::Scaling::Sharp);
  g_scaled.assign(static_cast<size_t>(out_width) * static_cast<size_t>(out_height), 0);
  scaler.Scale(g_source.data(), width, platform::Rect{0, 0, out_width - 1, out_height - 1},
               g_scaled.data(), out_width);
  return g_scaled.data();
}
}
