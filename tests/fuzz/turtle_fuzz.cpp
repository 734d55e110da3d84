// Fuzzes the turtle-string interpreter: it draws within the screen or reports why it stopped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/display.h"
#include "machine/failure.h"

namespace {

int g_failures = 0;
void CountFailure(std::string_view, std::string_view reason) {
  if (reason.empty()) std::abort();
  ++g_failures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static bool ready = false;
  if (!ready) {
    ready = true;
    platform::SetFailureSink(CountFailure);
  }
  const bool vga = data[0] & 1;
  const platform::Mode mode = vga ? platform::Mode::Mode640x480 : platform::Mode::Mode320x200;
  if (platform::CurrentMode() != mode) platform::SetMode(mode);  // a switch costs a full clear
  g_failures = 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool ok = platform::DrawTurtle(text);
  // A rejected string is reported once, with a reason; an accepted one reports nothing.
  if (ok != (g_failures == 0) || g_failures > 1) std::abort();
  // Every pixel drawn holds a colour the mode can show (the changed rectangles are looked at).
  const platform::Screen& screen = platform::GetScreen();
  if (vga) {
    auto check = [&screen](int x0, int y0, int x1, int y1) {
      if (x0 < 0 || y0 < 0 || x1 >= screen.width || y1 >= screen.height) std::abort();
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (screen.pixels[static_cast<size_t>(y * screen.width + x)] > 15) std::abort();
    };
    if (screen.fullDirty) check(0, 0, screen.width - 1, screen.height - 1);
    for (int i = 0; i < screen.dirtyCount && !screen.fullDirty; ++i) {
      const platform::Rect& r = screen.dirty[static_cast<size_t>(i)];
      if (!r.Empty()) check(r.x0, r.y0, r.x1, r.y1);
    }
  }
  platform::MarkPresented();
  return 0;
}
