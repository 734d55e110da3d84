// The X11 image with rectangle lists that come again: each list pushes only its own rectangles,
// whichever lists came in between, and a new image (another window size) forgets them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/window_support.h"
// After gtest and the backend's header, whose names Xlib's macros (None, Bool) would replace.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using desktop_test::VirtualDisplay;
using platform::sdl::X11Surface;

class X11KeptClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (VirtualDisplay::FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(display_.Start(error)) << error;
    const char* old = std::getenv("DISPLAY");
    if (old) old_display_ = old;
    had_display_ = old != nullptr;
    setenv("DISPLAY", display_.Name().c_str(), 1);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    video_ = true;
    window_ = SDL_CreateWindow("kept", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
    xwindow_ = info.info.x11.window;
    reader_ = XOpenDisplay(display_.Name().c_str());
    ASSERT_NE(reader_, nullptr);
    // Read back only once it shows (an image of a window that does not is an X error).
    XWindowAttributes attributes{};
    for (int i = 0; i < 500; ++i) {
      SDL_PumpEvents();
      if (XGetWindowAttributes(reader_, xwindow_, &attributes) &&
          attributes.map_state == IsViewable)
        break;
      SDL_Delay(10);
    }
    ASSERT_EQ(attributes.map_state, IsViewable);
    std::string why;
    surface_ = X11Surface::Open(window_, why);
    ASSERT_NE(surface_, nullptr) << why;
  }
  void TearDown() override {
    surface_.reset();
    if (reader_) XCloseDisplay(reader_);
    if (window_) SDL_DestroyWindow(window_);
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (had_display_) {
      setenv("DISPLAY", old_display_.c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  // Fills the whole surface with one colour (nothing of it is pushed yet).
  SDL_Surface* Paint(Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = surface_->Get();
    EXPECT_NE(s, nullptr);
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    return s;
  }

  // The window's pixels as the X server shows them, 0xRRGGBB, row by row (once the server is
  // done with the last push: the surface waits for that before it is drawn into again).
  std::vector<uint32_t> Shown(int w, int h) {
    std::vector<uint32_t> out;
    EXPECT_NE(surface_->Get(), nullptr) << surface_->Error();
    XImage* x = XGetImage(reader_, xwindow_, 0, 0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!x) return out;
    for (int y = 0; y < h; ++y) {
      for (int x0 = 0; x0 < w; ++x0) out.push_back(XGetPixel(x, x0, y) & 0xffffffu);
    }
    XDestroyImage(x);
    return out;
  }

  // What the window should show: `base` with each rectangle of `over` in its colour.
  struct Over {
    SDL_Rect r;
    uint32_t rgb;
  };
  static std::vector<uint32_t> Expected(int w, int h, uint32_t base,
                                        const std::vector<Over>& over) {
    std::vector<uint32_t> out(static_cast<size_t>(w * h), base);
    for (const Over& o : over) {
      for (int y = o.r.y; y < o.r.y + o.r.h; ++y) {
        for (int x = o.r.x; x < o.r.x + o.r.w; ++x) out[static_cast<size_t>(y * w + x)] = o.rgb;
      }
    }
    return out;
  }

  VirtualDisplay display_;
  std::string old_display_;
  bool had_display_ = false;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  Window xwindow_ = 0;
  Display* reader_ = nullptr;
  std::unique_ptr<X11Surface> surface_;
};

TEST_F(X11KeptClipTest, EachListPushesItsOwnRectanglesAlsoWhenTheyAlternate) {
  // Two lists: one of two rectangles in different bands, one across them.
  const std::vector<SDL_Rect> one = {{2, 2, 10, 6}, {30, 20, 8, 10}};
  const std::vector<SDL_Rect> two = {{20, 0, 4, 48}};
  Paint(0, 0, 0xff);
  ASSERT_TRUE(surface_->Update(nullptr, 0, true)) << surface_->Error();
  Paint(0xff, 0, 0);
  ASSERT_TRUE(surface_->Update(one.data(), 2, false, 1)) << surface_->Error();
  EXPECT_EQ(Shown(64, 48), Expected(64, 48, 0xff, {{one[0], 0xff0000}, {one[1], 0xff0000}}));
  Paint(0, 0xff, 0);
  ASSERT_TRUE(surface_->Update(two.data(), 1, false, 2)) << surface_->Error();
  Paint(0xff, 0xff, 0xff);
  ASSERT_TRUE(surface_->Update(one.data(), 2, false, 1)) << surface_->Error();
  EXPECT_EQ(Shown(64, 48),
            Expected(64, 48, 0xff, {{one[0], 0xffffff}, {one[1], 0xffffff}, {two[0], 0xff00}}));
  // A push of no list between them changes nothing of the kept ones.
  const SDL_Rect corner{60, 44, 4, 4};
  Paint(0x80, 0x80, 0x80);
  ASSERT_TRUE(surface_->Update(&corner, 1, false, 0)) << surface_->Error();
  Paint(0, 0, 0);
  ASSERT_TRUE(surface_->Update(two.data(), 1, false, 2)) << surface_->Error();
  EXPECT_EQ(Shown(64, 48),
            Expected(64, 48, 0xff,
                     {{one[0], 0xffffff}, {one[1], 0xffffff}, {two[0], 0}, {corner, 0x808080}}));
}

TEST_F(X11KeptClipTest, ANewImageForAnotherSizeForgetsTheListsKept) {
  const SDL_Rect first{0, 0, 8, 8};
  Paint(0, 0, 0);
  ASSERT_TRUE(surface_->Update(nullptr, 0, true)) << surface_->Error();
  Paint(0xff, 0, 0);
  ASSERT_TRUE(surface_->Update(&first, 1, false, 7)) << surface_->Error();
  SDL_SetWindowSize(window_, 80, 60);
  int w = 0, h = 0;
  for (int i = 0; i < 200 && (w != 80 || h != 60); ++i) {
    SDL_PumpEvents();
    SDL_Delay(10);
    SDL_GetWindowSize(window_, &w, &h);
  }
  ASSERT_EQ(w, 80);
  ASSERT_EQ(h, 60);
  SDL_Surface* s = Paint(0, 0, 0xff);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->w, 80);
  ASSERT_TRUE(surface_->Update(nullptr, 0, true)) << surface_->Error();
  // The same list id with other rectangles: the new ones, not the clip kept for the old image.
  const SDL_Rect second{40, 30, 20, 20};
  Paint(0, 0xff, 0);
  ASSERT_TRUE(surface_->Update(&second, 1, false, 7)) << surface_->Error();
  EXPECT_EQ(Shown(80, 60), Expected(80, 60, 0xff, {{second, 0xff00}}));
}

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// A push is not waited for: its failure (here the window gone behind the program's back) is
// reported by the next Get, which the presenter takes for its way back to SDL's surface.
TEST_F(X11KeptClipTest, AFailedPushIsReportedByTheNextGet) {
  Paint(0, 0, 0);
  ASSERT_TRUE(surface_->Update(nullptr, 0, true)) << surface_->Error();
  ASSERT_NE(surface_->Get(), nullptr) << surface_->Error();
  // SDL's own requests on the gone window fail as well: those errors are dropped.
  const XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  XDestroyWindow(reader_, xwindow_);
  XSync(reader_, False);
  const SDL_Rect r{0, 0, 8, 8};
  SDL_Surface* s = surface_->Get();
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xff, 0, 0));
  surface_->Update(&r, 1, false, 3);
  EXPECT_EQ(surface_->Get(), nullptr);
  EXPECT_NE(surface_->Error().find("X error"), std::string::npos) << surface_->Error();
  surface_.reset();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
  SDL_DestroyWindow(window_);
  window_ = nullptr;
  XSync(info.info.x11.display, False);  // its error goes to the handler that drops it
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
  XSetErrorHandler(previous);
}

}  // namespace

// In sanitizer builds: the D-Bus connection that SDL's video opens for the session bus is kept by
// libdbus for the life of the process; it is not a leak of ours. (Weak: the program's own
// definition wins where it is linked in.)
extern "C" __attribute__((weak, used, visibility("default"))) const char*
__lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
extern "C" __attribute__((weak, used, visibility("default"))) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
