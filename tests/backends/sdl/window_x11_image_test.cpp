// The window's own X11 shared-memory image: what the X server shows through it, against SDL's
// window surface, which it replaces (and which SDL_FRAMEBUFFER_ACCELERATION brings back).
#include <gtest/gtest.h>
#include <signal.h>
// After gtest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::Image;
using desktop_test::Program;
using desktop_test::VirtualDisplay;

constexpr auto kStartTimeout = 30s;  // generous: sanitizer builds start slowly on a busy machine

// Reads what the X server shows of the program's window (by its title), or nullopt.
class WindowReader {
 public:
  explicit WindowReader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~WindowReader() {
    if (display_) XCloseDisplay(display_);
  }
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;
  bool Opened() const { return display_ != nullptr; }

  std::optional<Image> Read(const char* title) {
    if (!window_) window_ = Find(DefaultRootWindow(display_), title);
    if (!window_) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable)
      return std::nullopt;
    XImage* x = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!x) return std::nullopt;
    Image image{attributes.width, attributes.height, {}};
    image.rgb.reserve(static_cast<size_t>(image.width) * image.height * 3);
    const bool direct = x->bits_per_pixel == 32 && x->byte_order == LSBFirst;
    for (int y = 0; y < image.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(x->data + y * x->bytes_per_line);
      for (int x0 = 0; x0 < image.width; ++x0) {
        const unsigned long p = direct ? row[x0] : XGetPixel(x, x0, y);
        for (const unsigned long mask : {x->red_mask, x->green_mask, x->blue_mask}) {
          image.rgb.push_back(static_cast<uint8_t>((p & mask) / (mask & ~(mask << 1))));
        }
      }
    }
    XDestroyImage(x);
    return image;
  }

 private:
  Window Find(Window parent, const char* title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
      if (!found) found = Find(children[i], title);
    }
    if (children) XFree(children);
    return found;
  }

  Display* display_;
  Window window_ = 0;
};

// What the X server showed of the window while the program ran, and how it presented.
struct Shown {
  std::vector<Image> pictures;   // every distinct picture, in the order first seen
  std::vector<Image> snapshots;  // every distinct picture the program drew
  bool steady = false;           // the last reading matched the program's last drawing
  std::string err;
};

// Runs the program on `pattern` with `args`, its own image allowed or not, reading the window
// for `watch` after its first picture, and on (up to 20 s) until it has seen `pictures`
// distinct pictures of the program's and the window showed the program's last.
Shown RunProgram(const VirtualDisplay& display, const std::string& pattern,
                 const std::vector<std::string>& args, bool own_image,
                 std::chrono::milliseconds watch, size_t pictures = 1) {
  Shown shown;
  const std::string snapshot = desktop_test::TempPath(pattern + (own_image ? "-own" : "-sdl"));
  auto env =
      desktop_test::WindowEnv(display, {{"VORKAT_DUMP_PRESENT", snapshot},
                                        {"VORKAT_TEST_SCREEN", pattern},
                                        {"SDL_FRAMEBUFFER_ACCELERATION", own_image ? "" : "0"}});
  std::vector<std::string> all = args;
  all.push_back("--stats");
  Program program(all, env);
  WindowReader reader(display.Name());
  EXPECT_TRUE(reader.Opened());
  EXPECT_TRUE(desktop_test::WaitForSnapshot(snapshot, kStartTimeout).has_value());
  auto add = [](std::vector<Image>& to, const Image& image) {
    for (const Image& seen : to) {
      if (seen == image) return;
    }
    to.push_back(image);
  };
  const auto end = std::chrono::steady_clock::now() + watch;
  int readings = 0;
  for (bool last = false; !last && reader.Opened();) {
    last = std::chrono::steady_clock::now() >= end;
    const auto before = desktop_test::ReadPpm(snapshot);
    const auto picture = reader.Read("VORKAT");
    const auto after = desktop_test::ReadPpm(snapshot);
    if (picture) add(shown.pictures, *picture);
    if (after) add(shown.snapshots, *after);
    // Read between two equal drawings: the window must show that drawing.
    if (before && after && *before == *after) shown.steady = picture && *picture == *after;
    const bool enough =
        shown.steady && shown.snapshots.size() >= pictures && shown.pictures.size() >= pictures;
    if (last && !enough && std::chrono::steady_clock::now() < end + 20s) last = false;
    // Readings at uneven times: a picture that changes at a steady rate cannot hide from them
    // by changing in step with them.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 + (readings++ * 97) % 250));
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  shown.err = program.Stderr();
  return shown;
}

class WindowX11ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (VirtualDisplay::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(display_.Start(error)) << error;
  }
  VirtualDisplay display_;
};

struct StillCase {
  const char* pattern;
  std::vector<std::string> args;
};

class WindowX11StillTest : public WindowX11ImageTest,
                           public ::testing::WithParamInterface<StillCase> {};

// The same picture through the program's image as through SDL's surface, and the window shows
// exactly what the program drew.
TEST_P(WindowX11StillTest, ShowsWhatSdlsSurfaceShowed) {
  const StillCase& c = GetParam();
  const Shown own = RunProgram(display_, c.pattern, c.args, true, 300ms);
  const Shown sdl = RunProgram(display_, c.pattern, c.args, false, 300ms);
  EXPECT_NE(own.err.find("vorkat: stats: window presents: x11-shm\n"), std::string::npos)
      << own.err;
  EXPECT_NE(sdl.err.find("vorkat: stats: window presents: sdl-surface\n"), std::string::npos)
      << sdl.err;
  ASSERT_TRUE(own.steady) << "the window never showed the program's picture";
  ASSERT_TRUE(sdl.steady);
  ASSERT_EQ(own.snapshots.size(), 1u);
  ASSERT_EQ(sdl.snapshots.size(), 1u);
  EXPECT_TRUE(own.snapshots[0] == sdl.snapshots[0]);
  EXPECT_TRUE(own.pictures.back() == sdl.pictures.back());
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowX11StillTest,
                         ::testing::Values(StillCase{"640", {}}, StillCase{"320", {"--scale", "1"}},
                                           StillCase{"text", {"--fullscreen"}}),
                         [](const ::testing::TestParamInfo<StillCase>& param_info) {
                           return std::string(param_info.param.pattern) +
                                  (param_info.param.args.empty()
                                       ? ""
                                       : "_" + param_info.param.args[0].substr(2));
                         });

// Blinking text changes only some rectangles of the window: both phases show, each whole (the
// program's image goes in one request, so the server never shows half a change).
TEST_F(WindowX11ImageTest, PartialPresentsShowBothBlinkPhasesWhole) {
  const Shown own = RunProgram(display_, "blink", {}, true, 1500ms, 2);
  EXPECT_NE(own.err.find("window presents: x11-shm"), std::string::npos) << own.err;
  ASSERT_EQ(own.snapshots.size(), 2u) << "the picture did not blink";
  std::set<int> phases;
  for (const Image& picture : own.pictures) {
    const int phase = picture == own.snapshots[0] ? 0 : picture == own.snapshots[1] ? 1 : -1;
    EXPECT_NE(phase, -1) << "the window showed a picture the program never drew";
    phases.insert(phase);
  }
  EXPECT_EQ(phases.size(), 2u) << "the window did not show both phases";
}

// A server without MIT-SHM: SDL's surface (which then sends the pixels through the socket),
// said once with --stats, and the same picture.
TEST(WindowX11NoSharedMemoryTest, FallsBackToSdlsSurfaceAndSaysSo) {
  if (VirtualDisplay::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay with, without;
  std::string error;
  ASSERT_TRUE(with.Start(error)) << error;
  ASSERT_TRUE(without.Start(error, {"-extension", "MIT-SHM"})) << error;
  const Shown own = RunProgram(with, "640", {}, true, 300ms);
  const Shown fallback = RunProgram(without, "640", {}, true, 300ms);
  const std::string said =
      "the window has no X11 shared-memory image of its own (the X server "
      "has no MIT-SHM): SDL's window surface\n";
  EXPECT_EQ(fallback.err.find(said), fallback.err.rfind(said)) << fallback.err;
  EXPECT_NE(fallback.err.find(said), std::string::npos) << fallback.err;
  EXPECT_NE(fallback.err.find("window presents: sdl-surface"), std::string::npos);
  EXPECT_EQ(own.err.find("no X11 shared-memory image"), std::string::npos) << own.err;
  ASSERT_TRUE(own.steady && fallback.steady);
  EXPECT_TRUE(own.pictures.back() == fallback.pictures.back());
}

}  // namespace
