// The desktop window as a player meets it: the real program in a window on a private Xvfb.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/test_pattern.h"
#include "backends/sdl/window_support.h"
#include "present/render_rgb.h"
#include "present/scaler.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::Image;
using desktop_test::KeyTyper;
using desktop_test::Program;
using desktop_test::WaylandCompositor;

// Runs the built program on a private display and judges it from outside: by the picture it dumps
// to a snapshot file, its key and present logs, its stderr and its exit status. For picture tests,
// Expected() draws the same test pattern in this process through RenderRgb and the Scaler, and
// WatchSnapshots() polls the dump until it is equal pixel for pixel. A windowed test waits for a
// snapshot before it types keys or sends SIGTERM, because the snapshot is the sign that the
// program is up. Wayland tests start a compositor on the same virtual X display, so a display must
// already run before they do.
constexpr auto kStartTimeout = 30s;  // generous: sanitizer builds start slowly on a busy machine

// Where the picture lies in the window.
struct Layout {
  // The window can be larger than the picture area inside it; whatever the area does not cover is
  // expected to be black.
  int window_w, window_h;
  int area_x, area_y, area_w, area_h;
};
// 640x480 doubled is 1280x960, itself 4:3, so the area fills the window and no black border is
// left.
constexpr Layout kTwice{1280, 960, 0, 0, 1280, 960};
constexpr Layout kOnce{640, 480, 0, 0, 640, 480};
// Fullscreen on the test's bare X server (no window manager): the window keeps the size it was
// opened with, and the whole picture shows in it, whatever size SDL takes the display for.
constexpr Layout kFullscreenWithoutWindowManager = kTwice;

// The screen as the window must show it: the native picture stretched to the 4:3 area, black
// around it; by nearest neighbour, or sharp (the scaler's area weighting where the factor is not
// whole).
Image Expected(const platform::Screen& screen, const platform::RenderOptions& options,
               const Layout& layout, platform::Scaling scaling = platform::Scaling::Sharp) {
  // Native size and pixels come from the renderer itself, so one function serves the 320, 640 and
  // text patterns without knowing their sizes.
  const platform::RgbImage native = platform::RenderRgb(screen, options);
  // The width is cast before multiplying so that the product is computed in size_t rather than
  // int.
  std::vector<uint32_t> source(static_cast<size_t>(native.width) * native.height);
  for (size_t i = 0; i < source.size(); ++i) {
    const uint8_t* p = native.rgb.data() + 3 * i;
    // Packs three tightly laid bytes into 0x00RRGGBB: the bytes 1, 2, 3 become 0x010203. The loop
    // after the scaling takes them apart in the same order.
    source[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  platform::Scaler scaler;
  scaler.Configure(native.width, native.height, layout.area_w, layout.area_h, scaling);
  std::vector<uint32_t> area(static_cast<size_t>(layout.area_w) * layout.area_h);
  // The rectangle's last two numbers are inclusive corners, hence the -1: for a 1280x960 area it
  // is {0, 0, 1279, 959}. The two strides are counted in pixels, not bytes.
  scaler.Scale(source.data(), native.width, {0, 0, layout.area_w - 1, layout.area_h - 1},
               area.data(), layout.area_w);
  Image image{layout.window_w, layout.window_h, {}};
  // Zeroing the whole window first supplies the black border, since the loop below writes only the
  // area.
  image.rgb.assign(static_cast<size_t>(layout.window_w) * layout.window_h * 3, 0);
  for (int oy = 0; oy < layout.area_h; ++oy) {
    for (int ox = 0; ox < layout.area_w; ++ox) {
      const uint32_t c = area[static_cast<size_t>(oy) * layout.area_w + ox];
      // At() hands out a pointer to const, but the image is a local that is not const, so writing
      // through the cast pointer is allowed.
      uint8_t* to = const_cast<uint8_t*>(image.At(layout.area_x + ox, layout.area_y + oy));
      to[0] = static_cast<uint8_t>(c >> 16);
      to[1] = static_cast<uint8_t>(c >> 8);
      to[2] = static_cast<uint8_t>(c);
    }
  }
  return image;
}

// Describes how two images differ, for failure messages. Sizes are compared first, because walking
// both images with the same coordinates only makes sense when they agree. Equal images give "; 0
// wrong pixels".
std::string Difference(const Image& got, const Image& want) {
  std::ostringstream out;
  if (got.width != want.width || got.height != want.height) {
    out << "size " << got.width << "x" << got.height << ", want " << want.width << "x"
        << want.height;
    return out.str();
  }
  long wrong = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const uint8_t* g = got.At(x, y);
      const uint8_t* w = want.At(x, y);
      if (g[0] == w[0] && g[1] == w[1] && g[2] == w[2]) continue;
      // Only the first mismatch is spelled out, to keep the message short, while the count covers
      // them all: one wrong pixel hints at an edge, thousands at a wrong scale or phase.
      if (wrong++ == 0) {
        out << "first wrong pixel (" << x << ", " << y << "): " << int{g[0]} << "," << int{g[1]}
            << "," << int{g[2]} << " want " << int{w[0]} << "," << int{w[1]} << "," << int{w[2]};
      }
    }
  }
  out << "; " << wrong << " wrong pixels";
  return out.str();
}

// Polls the snapshot until it equals one of `wanted`; returns the indices seen.
std::vector<bool> WatchSnapshots(const std::string& path, const std::vector<Image>& wanted,
                                 std::chrono::milliseconds timeout, std::string& last_difference) {
  // One flag for each wanted image, in the same order. A flag once set stays set, so two blinking
  // phases may turn up in different polls and in either order.
  std::vector<bool> seen(wanted.size(), false);
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // No readable image yet is no failure: the loop sleeps and tries again until the timeout.
    if (auto image = desktop_test::ReadPpm(path)) {
      for (size_t i = 0; i < wanted.size(); ++i) {
        if (*image == wanted[i]) seen[i] = true;
      }
      if (std::find(seen.begin(), seen.end(), false) == seen.end()) break;
      // Always measured against the first wanted image. If no snapshot could ever be read it is
      // left alone, which is why callers preset it to "no snapshot".
      last_difference = Difference(*image, wanted[0]);
    }
    std::this_thread::sleep_for(20ms);
  }
  return seen;
}

class WindowTest : public desktop_test::OnVirtualDisplay {};

// The layout and scaling are not worked out from the arguments, so they must be kept in step by
// hand: "--scale 1" needs kOnce, and "--scaling nearest" needs kNearest.
struct PictureCase {
  const char* pattern;
  std::vector<std::string> args;
  Layout layout;
  platform::Scaling scaling = platform::Scaling::Sharp;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PictureCase. A case is then printed as "320 --scale 1" instead of as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.pattern;
  for (const std::string& a : c.args) *os << " " << a;
}

class WindowPictureTest : public WindowTest, public ::testing::WithParamInterface<PictureCase> {};

// The pattern name goes both to MakeTestPattern() here and to the program through its environment,
// so both sides start from the same screen and only rendering, scaling and placement are compared.
TEST_P(WindowPictureTest, ShowsTheScreenScaledTo4By3) {
  const PictureCase& c = GetParam();
  platform::Screen screen;
  ASSERT_TRUE(platform::sdl::MakeTestPattern(c.pattern, screen));
  const Image want = Expected(screen, {}, c.layout, c.scaling);

  const std::string snapshot = desktop_test::TempPath(std::string("picture-") + c.pattern + ".ppm");
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_SCREEN"] = c.pattern;
  Program program(c.args, env);
  std::string difference = "no snapshot";
  const std::vector<bool> seen = WatchSnapshots(snapshot, {want}, kStartTimeout, difference);
  EXPECT_TRUE(seen[0]) << difference << "\n" << program.Stderr();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
}

constexpr auto kNearest = platform::Scaling::Nearest;

// Cases without --scale expect the doubled window, those with --scale 1 the single one. The 320
// and text patterns run at both sizes with both scalings; 640 runs only in the doubled layout,
// windowed and fullscreen.
INSTANTIATE_TEST_SUITE_P(
    Modes, WindowPictureTest,
    ::testing::Values(
        PictureCase{"640", {}, kTwice}, PictureCase{"320", {}, kTwice},
        PictureCase{"text", {}, kTwice}, PictureCase{"text", {"--scale", "1"}, kOnce},
        PictureCase{"320", {"--scale", "1"}, kOnce},
        PictureCase{"640", {"--fullscreen"}, kFullscreenWithoutWindowManager},
        PictureCase{"320", {"--scaling", "nearest"}, kTwice, kNearest},
        PictureCase{"text", {"--scaling", "nearest"}, kTwice, kNearest},
        PictureCase{"text", {"--scale", "1", "--scaling", "nearest"}, kOnce, kNearest},
        PictureCase{"320", {"--scale", "1", "--scaling", "nearest"}, kOnce, kNearest}),
    [](const ::testing::TestParamInfo<PictureCase>& param_info) {
      // Test names must be unique within the suite and made of plain characters, so the arguments
      // are appended without dashes: "320" with --scale 1 becomes "Pattern320scale1".
      std::string name = std::string("Pattern") + param_info.param.pattern;
      for (const std::string& a : param_info.param.args) {
        for (char ch : a) {
          // The cast matters because isalnum() has undefined behaviour for a negative char.
          if (std::isalnum(static_cast<unsigned char>(ch))) name.push_back(ch);
        }
      }
      return name;
    });

// The program runs freely and must show both phases within the timeout. No order is demanded,
// since the first snapshot read may fall in either phase.
TEST_F(WindowTest, BlinkingTextAndCursorToggle) {
  platform::Screen screen;
  ASSERT_TRUE(platform::sdl::MakeTestPattern("blink", screen));
  const Image on = Expected(screen, {true, true}, kTwice);
  const Image off = Expected(screen, {false, false}, kTwice);
  // If the two phases were equal, a single still picture would satisfy both checks below and the
  // test would prove nothing about blinking.
  ASSERT_NE(on, off);

  const std::string snapshot = desktop_test::TempPath("blink.ppm");
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_SCREEN"] = "blink";
  Program program({}, env);
  std::string difference = "no snapshot";
  const std::vector<bool> seen = WatchSnapshots(snapshot, {on, off}, kStartTimeout, difference);
  EXPECT_TRUE(seen[0]) << "never showed the blinking phase 'on': " << difference;
  EXPECT_TRUE(seen[1]) << "never showed the blinking phase 'off'";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
}

class WindowSignalTest : public WindowTest, public ::testing::WithParamInterface<int> {};

// The signal is the test's parameter. It is sent only after a snapshot has appeared, so the test
// covers a program that is already showing its window, and status 0 means it ended in an orderly
// way.
TEST_P(WindowSignalTest, ProgramOpensItsWindowAndEndsWithStatusZero) {
  const std::string snapshot = desktop_test::TempPath("signal.ppm");
  Program program({}, WindowEnv(snapshot));
  // The program's first screen is in the window, at twice 640x480 on this 1920x1080 display.
  const auto image = desktop_test::WaitForSnapshot(snapshot, kStartTimeout);
  ASSERT_TRUE(image.has_value()) << program.Stderr();
  EXPECT_EQ(image->width, 1280);
  EXPECT_EQ(image->height, 960);
  program.Signal(GetParam());
  EXPECT_EQ(program.WaitExit(10s), 0) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                           return std::string(param_info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

// SDL's disk driver stands in for a sound card and creates its file when a device opens: muted
// (or at volume 0) the program opens none, otherwise one at start-up.
struct SoundCase {
  // The name becomes part of the file names as well as the test name, so it must be unique and
  // plain. The device flag says whether the sound file must exist at the end.
  const char* name;
  std::vector<std::string> args;
  bool device;
};

class WindowSoundTest : public WindowTest, public ::testing::WithParamInterface<SoundCase> {};

// Checks the device from two sides: the file that the disk driver creates, and the count that the
// program prints itself.
TEST_P(WindowSoundTest, OpensASoundDeviceUnlessMuted) {
  const SoundCase& c = GetParam();
  const std::string snapshot = desktop_test::TempPath(std::string("sound-") + c.name + ".ppm");
  const std::string sound = desktop_test::TempPath(std::string("sound-") + c.name + ".raw");
  auto env = WindowEnv(snapshot);
  env["SDL_AUDIODRIVER"] = "disk";
  env["SDL_DISKAUDIOFILE"] = sound;
  std::vector<std::string> args = c.args;
  // Makes the program report its number of device opens on stderr, which the last check reads.
  args.push_back("--stats");
  Program program(args, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, kStartTimeout).has_value())
      << program.Stderr();
  // Gives a device that opens only after the first picture time to show itself, which matters for
  // the cases that must have none.
  std::this_thread::sleep_for(300ms);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  EXPECT_EQ(access(sound.c_str(), F_OK) == 0, c.device) << program.Stderr();
  const std::string opens = c.device ? "audio device opens: 1" : "audio device opens: 0";
  // The file's existence cannot tell one open from several; the printed count can.
  EXPECT_NE(program.Stderr().find(opens), std::string::npos) << program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Options, WindowSoundTest,
                         ::testing::Values(SoundCase{"Sound", {}, true},
                                           SoundCase{"Mute", {"--mute"}, false},
                                           SoundCase{"VolumeZero", {"--volume", "0"}, false}),
                         [](const ::testing::TestParamInfo<SoundCase>& p) {
                           return std::string(p.param.name);
                         });

// Returns the bytes unchanged. A file that is missing or cannot be opened gives an empty string,
// just like an empty file, so a caller that must tell them apart has to check.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Searches the bytes of two builds for the names of the hook variables. Finding each name in the
// test build proves that the search would also notice it in the players' build.
TEST(PlayersProgram, HasNoTestHooks) {
  const std::string players = FileText(VORKAT_BINARY);
  const std::string tests = FileText(VORKAT_TEST_HOOKS_BINARY);
  // An unreadable binary would come back empty, contain no hook name, and so pass the loop below
  // by mistake.
  ASSERT_FALSE(players.empty());
  for (const char* hook : {"VORKAT_DUMP_PRESENT", "VORKAT_TEST_SCREEN", "VORKAT_TEST_KEYLOG"}) {
    EXPECT_EQ(players.find(hook), std::string::npos) << hook;
    EXPECT_NE(tests.find(hook), std::string::npos) << hook;
  }
}

// Both the key log and the snapshot's ".tmp" neighbour exist before the start. The program must
// leave their text alone, yet still deliver a snapshot and run to a normal end.
TEST_F(WindowTest, TheTestHooksNeverTruncateAFileThatExists) {
  const std::string snapshot = desktop_test::TempPath("hooks.ppm");
  const std::string log = desktop_test::TempPath("hooks.log");
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the program starts.
  std::ofstream(log) << "keep";
  std::ofstream(snapshot + ".tmp") << "keep";
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_KEYLOG"] = log;
  Program program({}, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, kStartTimeout).has_value())
      << program.Stderr();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0) << program.Stderr();
  EXPECT_EQ(FileText(log), "keep");
  EXPECT_EQ(FileText(snapshot + ".tmp"), "keep");
  EXPECT_NE(program.Stderr().find("VORKAT_TEST_KEYLOG: cannot create"), std::string::npos)
      << program.Stderr();
}

// Derives from plain TestWithParam rather than from the display fixture, so no X server is started
// for these tests.
class WindowWithoutDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowWithoutDisplay, ExitsWithStatusOneAndOneLine) {
  // No signal is sent here: the program has to give up by itself within the start timeout.
  Program program({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", GetParam()}});
  EXPECT_EQ(program.WaitExit(kStartTimeout), 1);
  const std::string err = program.Stderr();
  // Exactly one newline means one complete line, so extra messages from libraries fail the test
  // too.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Searching backwards from position 0 can match only at position 0, so this asks whether the
  // text begins with the message.
  EXPECT_EQ(err.rfind("vorkat: cannot open a window: ", 0), 0u) << err;
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

// SDL_VIDEODRIVER unset (the drivers are chosen from the environment) or asking for X11.
INSTANTIATE_TEST_SUITE_P(Drivers, WindowWithoutDisplay, ::testing::Values("", "x11"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           // The empty driver name needs a word of its own, because a test name
                           // cannot end in an empty part.
                           return std::string(*param_info.param ? param_info.param : "default");
                         });

// X keysyms of the keys typed below.
constexpr unsigned long kShift = 0xffe1, kAlt = 0xffe9, kNumLock = 0xff7f, kReturn = 0xff0d,
                        kF1 = 0xffbe;

// A path no earlier run of a test in this process has used (--gtest_repeat).
std::string FreshPath(const std::string& name) {
  // Counts calls, not tests: a test asking for three paths gets three prefixes, such as "1-", "2-"
  // and "3-".
  static int runs = 0;
  return desktop_test::TempPath(std::to_string(++runs) + "-" + name);
}

TEST_F(WindowTest, AScaleTooLargeForTheScreenTakesTheLargestThatFitsAndSaysSo) {
  const std::string snapshot = FreshPath("scale16.ppm");
  // Scale 16 would need 10240x7680 pixels, far beyond the display, so the program has to choose a
  // smaller one.
  Program program({"--scale", "16"}, WindowEnv(snapshot));
  const auto image = desktop_test::WaitForSnapshot(snapshot, kStartTimeout);
  ASSERT_TRUE(image.has_value()) << program.Stderr();
  // 1920x1080 holds twice 640x480 with room for a title bar, not three times.
  EXPECT_EQ(image->width, 1280);
  EXPECT_EQ(image->height, 960);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  // Compares all of stderr, not a part of it, so the notice must come once and nothing else may be
  // printed up to the exit.
  EXPECT_EQ(program.Stderr(),
            "vorkat: --scale 16 does not fit the screen (1920x1080 usable): using --scale 2\n");
}

// Opens the file afresh on each call, so it can be polled while the program is still writing. A
// missing file gives no lines, and a last line without its newline yet counts as a line.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The program under a Wayland compositor, with no X server of its own to fall back on.
class WaylandWindowTest : public WindowTest {
 protected:
  // The compositor is looked for first, so a machine without it skips the test before an X server
  // is started.
  void SetUp() override {
    if (!WaylandCompositor::Installed()) GTEST_SKIP() << "weston is not installed";
    WindowTest::SetUp();
    // A skip or failed assertion in the base SetUp() returns only from that function, so its
    // outcome must be asked for here; otherwise the compositor would start on a display that is
    // not running.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(weston_.Start(display_, error)) << error;
  }

  // As a member of the derived class it is destroyed before the base's display_, so the compositor
  // goes before the X server it runs on.
  WaylandCompositor weston_;
};

// Through the program's own shared-memory surface, or (SDL_FRAMEBUFFER_ACCELERATION=1) SDL's
// surface behind a renderer.
class WaylandPictureTest : public WaylandWindowTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(WaylandPictureTest, ShowsThePictureAsOnX11PushesOnlyChangesAndTakesKeys) {
  // An empty parameter leaves the program its own shared-memory surface. The buffer checks at the
  // end apply only to that case.
  const bool own_surface = *GetParam() == '\0';
  KeyTyper typer;
  if (!typer.Open(display_.Name())) GTEST_SKIP() << desktop_test::kNoKeyTyper;
  platform::Screen screen;
  ASSERT_TRUE(platform::sdl::MakeTestPattern("blink", screen));
  const Image on = Expected(screen, {true, true}, kTwice);
  const Image off = Expected(screen, {false, false}, kTwice);
  const std::string snapshot = FreshPath("wayland.ppm");
  const std::string key_log = FreshPath("wayland-keys.log");
  const std::string present_log = FreshPath("wayland-presents.log");
  Program program({}, desktop_test::WaylandWindowEnv(
                          weston_, {{"VORKAT_DUMP_PRESENT", snapshot},
                                    {"VORKAT_TEST_SCREEN", "blink"},
                                    {"VORKAT_TEST_KEYLOG", key_log},
                                    {"VORKAT_TEST_PRESENT_LOG", present_log},
                                    {"SDL_FRAMEBUFFER_ACCELERATION", GetParam()},
                                    {"WAYLAND_DEBUG", "client"}}));  // its requests on stderr
  std::string difference = "no snapshot";
  const std::vector<bool> seen = WatchSnapshots(snapshot, {on, off}, kStartTimeout, difference);
  EXPECT_TRUE(seen[0]) << "never showed the blinking phase 'on': " << difference;
  EXPECT_TRUE(seen[1]) << "never showed the blinking phase 'off'";

  // Keys typed into the compositor's window go to its focused client: the program.
  typer.MovePointer(720, 540);
  for (const std::vector<unsigned long>& chord :
       std::vector<std::vector<unsigned long>>{{'a'}, {kF1}, {kShift, 'a'}}) {
    typer.Chord(chord);
    std::this_thread::sleep_for(10ms);
  }
  // "c" stands before a character's code and "x" before the code of a key without one: a is 97, F1
  // is 59, and Shift turns a into A, 65.
  const std::vector<std::string> want_keys = {"c 97", "x 59", "c 65"};
  for (auto end = std::chrono::steady_clock::now() + 10s;
       Lines(key_log).size() < want_keys.size() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(20ms);
  // Compares the whole log, so a missing, extra or misplaced key fails, and after a timeout the
  // message shows what did arrive.
  EXPECT_EQ(Lines(key_log), want_keys);

  // Once the window stands (the compositor's configure events redraw it whole), only the
  // blinking cells are pushed.
  const auto partial = [&] {
    const std::vector<std::string> presents = Lines(present_log);
    // The size check comes first because it makes both presents[0] and begin() + 1 valid. The log
    // must open with a full present, and at least one later line must be something else; empty
    // lines do not count.
    return presents.size() >= 2 && presents[0] == "full" &&
           std::find_if(presents.begin() + 1, presents.end(), [](const std::string& p) {
             return p != "full" && !p.empty();
           }) != presents.end();
  };
  for (auto end = std::chrono::steady_clock::now() + 10s;
       !partial() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(partial()) << FileText(present_log);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  // Its app id names the desktop entry, as its class does on X11.
  const std::string requests = program.Stderr();
  EXPECT_NE(requests.find("set_app_id(\"org.vorkat.Vorkat\")"), std::string::npos);
  if (own_surface) {
    // Buffers of the window's size in shared memory (XRGB8888) on the window's surface, and
    // damage of less than all of it.
    std::smatch buffer, surface;
    // The numbers are offset 0, width 1280, height 960, stride 5120 (1280 pixels of 4 bytes) and
    // format 1, XRGB8888. The captured buffer id leads to the surface in the next search.
    ASSERT_TRUE(std::regex_search(
        requests, buffer,
        std::regex(R"(create_buffer\(new id (wl_buffer@\d+), 0, 1280, 960, 5120, 1\))")))
        << "no shared-memory buffer of the window's size";
    // Finds the surface to which that very buffer was attached. The comma after the id keeps
    // wl_buffer@1 from matching wl_buffer@12.
    ASSERT_TRUE(std::regex_search(
        requests, surface, std::regex(R"((wl_surface@\d+)\.attach\()" + buffer.str(1) + ",")))
        << "never attached";
    bool partial_damage = false;
    // Tied to the surface found above, so damage on other surfaces, such as a cursor's, does not
    // count. Its four groups are x, y, width and height.
    const std::regex damage(surface.str(1) + R"(\.damage_buffer\((\d+), (\d+), (\d+), (\d+)\))");
    // One request narrower than 1280 or lower than 960 is enough, because full redraws are
    // expected as well.
    for (auto it = std::sregex_iterator(requests.begin(), requests.end(), damage);
         it != std::sregex_iterator(); ++it)
      partial_damage = partial_damage || (*it)[3] != "1280" || (*it)[4] != "960";
    std::string damaged;
    // Gathers the requests again as text, only so that a failure can show them.
    for (auto it = std::sregex_iterator(requests.begin(), requests.end(), damage);
         it != std::sregex_iterator(); ++it)
      damaged += it->str() + "\n";
    EXPECT_TRUE(partial_damage) << damaged;
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, WaylandPictureTest, ::testing::Values("", "1"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return std::string(*param_info.param ? "SdlRenderer" : "SharedMemory");
                         });

// Starts its own compositor, because this one needs an output scale of 2. The usable 720x540 units
// are 1440x1080 device pixels; --scale 2 would need 1280x960 units, so the program must fall back
// to 640x480.
TEST_F(WindowTest, UnderWaylandTheWindowFitsAScaledOutputInItsUnits) {
  if (!WaylandCompositor::Installed()) GTEST_SKIP() << "weston is not installed";
  WaylandCompositor weston;
  std::string error;
  ASSERT_TRUE(weston.Start(display_, error, 2)) << error;
  const std::string snapshot = FreshPath("wayland-scaled.ppm");
  Program program({"--scale", "2"},
                  desktop_test::WaylandWindowEnv(weston, {{"VORKAT_DUMP_PRESENT", snapshot}}));
  const auto image = desktop_test::WaitForSnapshot(snapshot, kStartTimeout);
  ASSERT_TRUE(image.has_value()) << program.Stderr();
  EXPECT_EQ(image->width, 640);  // 1280x960 device pixels
  EXPECT_EQ(image->height, 480);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  EXPECT_EQ(program.Stderr(),
            "vorkat: --scale 2 does not fit the screen (720x540 usable): using --scale 1\n");
}

// The program must end by itself with a single line of explanation, rather than keep running
// behind a window that stays empty.
TEST_F(WaylandWindowTest, AWindowThatCannotShowPicturesSaysSoAndEndsWithStatusOne) {
  // Without a renderer behind it the Wayland driver has no window surface to draw into.
  Program program({},
                  desktop_test::WaylandWindowEnv(weston_, {{"SDL_FRAMEBUFFER_ACCELERATION", "0"}}));
  EXPECT_EQ(program.WaitExit(kStartTimeout), 1);
  const std::string err = program.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("vorkat: cannot open a window: the window cannot show pictures", 0), 0u)
      << err;
}

// Types each chord into the real window and compares the program's key log with the expected
// codes, in order. Alt+Enter comes last because it changes the window instead of delivering a key.
TEST_F(WindowTest, KeysArriveAsTheProgramsCodesOnce) {
  KeyTyper typer;
  if (!typer.Open(display_.Name())) GTEST_SKIP() << desktop_test::kNoKeyTyper;
  const std::string snapshot = desktop_test::TempPath("keys.ppm");
  const std::string log = desktop_test::TempPath("keys.log");
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_SCREEN"] = "640";
  env["VORKAT_TEST_KEYLOG"] = log;
  Program program({}, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, kStartTimeout).has_value());
  typer.MovePointer(960, 540);  // over the window: it gets the keyboard

  // An empty delivered list means that the chord must leave no trace in the log.
  struct Typed {
    std::vector<unsigned long> chord;
    std::vector<std::string> delivered;
  };
  // The order matters: Num Lock is a toggle, so the first press puts the next keypad keys in the
  // other state and the second press restores it.
  const std::vector<Typed> typed = {
      {{'a'}, {"c 97"}},
      {{kShift, 'a'}, {"c 65"}},
      {{kShift, '2'}, {"c 64"}},  // the layout decides: "@" on the US layout
      {{' '}, {"c 32"}},
      {{kReturn}, {"c 13"}},
      {{0xff1b}, {"c 27"}},   // Esc
      {{0xff08}, {"c 8"}},    // Backspace
      {{0xff09}, {"c 9"}},    // Tab
      {{0xffbe}, {"x 59"}},   // F1
      {{0xffc7}, {"x 68"}},   // F10
      {{0xffc8}, {"x 133"}},  // F11
      {{0xffc9}, {"x 134"}},  // F12
      {{0xff52}, {"x 72"}},   // Up
      {{0xff54}, {"x 80"}},   // Down
      {{0xff51}, {"x 75"}},   // Left
      {{0xff53}, {"x 77"}},   // Right
      {{0xff50}, {"x 71"}},   // Home
      {{0xff57}, {"x 79"}},   // End
      {{0xff55}, {"x 73"}},   // Page Up
      {{0xff56}, {"x 81"}},   // Page Down
      {{0xff63}, {"x 82"}},   // Insert
      {{0xffff}, {"x 83"}},   // Delete
      {{0xffb4}, {"c 52"}},   // keypad 4, Num Lock off
      {{kNumLock}, {}},
      {{0xffb4}, {"c 52"}},  // keypad 4, Num Lock on: its text must not come a second time
      {{0xffaf}, {"c 47"}},  // keypad /
      {{0xff8d}, {"c 13"}},  // keypad Enter
      {{kNumLock}, {}},
      {{kAlt, kReturn}, {}},  // fullscreen, not a key for the program
  };
  std::vector<std::string> want;
  for (const Typed& t : typed) {
    typer.Chord(t.chord);
    // Builds one flat list, so a key delivered under the wrong chord shows up as a shift in the
    // order.
    want.insert(want.end(), t.delivered.begin(), t.delivered.end());
    std::this_thread::sleep_for(10ms);
  }

  std::vector<std::string> got;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    // The log is read from its beginning on every pass, so the lines of the previous pass must go
    // first.
    got.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    // More lines than wanted also end the wait; the comparison after it reports them.
    if (got.size() >= want.size()) break;
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(200ms);  // anything delivered twice would come now
  // Reads the log once more after the pause, so a late duplicate makes the list longer than wanted
  // and fails the comparison.
  got.clear();
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) got.push_back(line);
  EXPECT_EQ(got, want);

  // Alt+Enter went to the window: it is now fullscreen (in the window it has, with no window
  // manager to enlarge it), the whole picture shown.
  platform::Screen screen;
  platform::sdl::MakeTestPattern("640", screen);
  std::string difference = "no snapshot";
  const auto seen = WatchSnapshots(
      snapshot, {Expected(screen, {}, kFullscreenWithoutWindowManager)}, 10s, difference);
  EXPECT_TRUE(seen[0]) << difference;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
}

}  // namespace
