// The window's picture quality and cost: even glyph strokes at the default size, and colour
// register changes that present only the pixels of the changed attributes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/sdl/test_pattern.h"
#include "backends/sdl/window_support.h"
#include "present/render_rgb.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::Image;
using desktop_test::Program;

constexpr auto kStartTimeout = 30s;
constexpr int kWindowW = 1280, kWindowH = 960;  // the default size on a 1920x1080 screen

class WindowSharpness : public desktop_test::OnVirtualDisplay {};

// The ink of the output pixels [first, last] of a row or column: full white counts 1.
double Ink(const Image& image, bool across, int line, int first, int last) {
  double ink = 0;
  for (int i = first; i <= last; ++i) {
    const uint8_t* p = across ? image.At(i, line) : image.At(line, i);
    ink += p[0] / 255.0;
  }
  return ink;
}

// Every run of lit pixels in the text screen's source rows (across) and columns (down) must
// have in the window the ink of its exact width times the factor: strokes of one width are
// equally wide wherever they lie, and wider ones wider in proportion.
TEST_F(WindowSharpness, GlyphStrokesOfTheTextScreenHaveEvenWidthsAtTheDefaultSize) {
  platform::Screen screen;
  ASSERT_TRUE(platform::sdl::MakeTestPattern("glyphs", screen));
  const platform::RgbImage native = platform::RenderRgb(screen);
  const std::string snapshot = desktop_test::TempPath("glyphs.ppm");
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_SCREEN"] = "glyphs";
  Program program({}, env);
  const auto image = desktop_test::WaitForSnapshot(snapshot, kStartTimeout);
  ASSERT_TRUE(image.has_value()) << program.Stderr();
  ASSERT_EQ(image->width, kWindowW);
  ASSERT_EQ(image->height, kWindowH);

  auto lit = [&](int x, int y) {
    return native.rgb[(static_cast<size_t>(y) * native.width + x) * 3] != 0;
  };
  long runs = 0;
  double worst = 0;
  for (const bool across : {true, false}) {
    const int lines = across ? native.height : native.width;
    const int length = across ? native.width : native.height;
    const int out_lines = across ? kWindowH : kWindowW;
    const int out_length = across ? kWindowW : kWindowH;
    const double factor = static_cast<double>(out_length) / length;
    for (int line = 0; line < lines; ++line) {
      // An output line that lies wholly inside this source line.
      const int out_line = (line * out_lines + lines - 1) / lines;
      if ((out_line + 1) * lines > (line + 1) * out_lines) continue;
      for (int s = 0; s < length;) {
        if (!(across ? lit(s, line) : lit(line, s))) {
          ++s;
          continue;
        }
        const int first = s;
        while (s < length && (across ? lit(s, line) : lit(line, s))) ++s;
        // The output pixels the run reaches into, and the ink they must hold.
        const int o0 = first * out_length / length;
        const int o1 = (s * out_length + length - 1) / length - 1;
        const double want = (s - first) * factor;
        const double got = Ink(*image, across, out_line, o0, o1);
        worst = std::max(worst, std::fabs(got - want));
        ++runs;
      }
    }
  }
  EXPECT_GT(runs, 10'000);
  EXPECT_LT(worst, 0.05) << "the widest deviation of a stroke's width, in window pixels";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
}

struct Box {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The presents logged since the program started: "full" gives one box of the whole window.
std::vector<std::vector<Box>> ReadPresentLog(const std::string& path) {
  std::vector<std::vector<Box>> presents;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<Box> boxes;
    if (line == "full") {
      boxes.push_back({0, 0, kWindowW, kWindowH});
    } else {
      std::istringstream words(line);
      for (std::string word; words >> word;) {
        Box b{};
        char comma;
        std::istringstream(word) >> b.x >> comma >> b.y >> comma >> b.w >> comma >> b.h;
        boxes.push_back(b);
      }
    }
    presents.push_back(boxes);
  }
  return presents;
}

// The title's colour cycling changes colours 7..14 on every frame and draws nothing: each
// present pushes only the parts of the window where those colours lie, at most three times the
// pixels that change, and every pixel that changes colour lies in them.
TEST_F(WindowSharpness, AColourChangePresentsOnlyThePixelsOfTheChangedAttributes) {
  desktop_test::KeyTyper typer;
  if (!typer.Open(display_.Name())) GTEST_SKIP() << desktop_test::kNoKeyTyper;
  const std::string snapshot = desktop_test::TempPath("cycling.ppm");
  const std::string log = desktop_test::TempPath("presents.log");
  auto env = WindowEnv(snapshot);
  env["VORKAT_TEST_PRESENT_LOG"] = log;
  Program program({"--stats"}, env);
  ASSERT_TRUE(desktop_test::WaitForSnapshot(snapshot, kStartTimeout).has_value())
      << program.Stderr();
  typer.MovePointer(960, 540);
  typer.Chord({0xff1b});                // Esc: from the intro to the title
  std::this_thread::sleep_for(1500ms);  // the streaks are drawn; the cycling runs for 15 s
  // The snapshot read after the log shows a present at least as late as the log's last line:
  // what changes after it is pushed by the presents logged from then on.
  const size_t first = ReadPresentLog(log).size();
  const auto before = desktop_test::ReadPpm(snapshot);
  std::vector<std::vector<Box>> presents;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((presents = ReadPresentLog(log)).size() < first + 8 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  const auto after = desktop_test::ReadPpm(snapshot);
  presents = ReadPresentLog(log);
  ASSERT_TRUE(before && after);
  ASSERT_GE(presents.size(), first + 8) << program.Stderr();

  // Those presents (all of the cycling): never the whole window, always a small part of it.
  std::vector<Box> pushed;
  for (size_t i = first; i < presents.size(); ++i) {
    long area = 0;
    for (const Box& b : presents[i]) area += long{b.w} * b.h;
    ASSERT_LT(area, kWindowW * kWindowH / 4) << "present " << i;
    pushed.insert(pushed.end(), presents[i].begin(), presents[i].end());
  }
  auto in_pushed = [&](int x, int y) {
    for (const Box& b : pushed)
      if (b.Contains(x, y)) return true;
    return false;
  };
  long changed = 0;
  for (int y = 0; y < kWindowH; ++y) {
    for (int x = 0; x < kWindowW; ++x) {
      const uint8_t* a = before->At(x, y);
      const uint8_t* b = after->At(x, y);
      if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
      ++changed;
      ASSERT_TRUE(in_pushed(x, y))
          << "a pixel outside what was presented changed: " << x << "," << y;
    }
  }
  EXPECT_GT(changed, 1000) << "the colours did not cycle";

  // The window's corners hold nothing of the title and were not presented again.
  for (const auto& [x, y] :
       {std::pair{10, 10}, std::pair{1270, 10}, std::pair{10, 950}, std::pair{1270, 950}})
    EXPECT_FALSE(in_pushed(x, y)) << x << "," << y;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0);
  // The title pushed at most three times the window pixels that changed colour.
  const std::string err = program.Stderr();
  const size_t at = err.find("vorkat: stats: screen title:");
  ASSERT_NE(at, std::string::npos) << err;
  const size_t open = err.find('(', at), times = err.find(" times)", at);
  ASSERT_TRUE(open != std::string::npos && times != std::string::npos) << err.substr(at, 200);
  const double ratio = std::stod(err.substr(open + 1, times - open - 1));
  EXPECT_GE(ratio, 1.0);
  EXPECT_LE(ratio, 3.0) << err.substr(at, 200);
}

}  // namespace
