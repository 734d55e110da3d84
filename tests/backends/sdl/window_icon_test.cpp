// The window's icon is the picture installed for the desktop (the 64x64 one), and its class names
// the desktop entry.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/png_io.h"
#include "backends/sdl/window_support.h"

namespace {

using namespace std::chrono_literals;

// The _NET_WM_ICON property of the window named VORKAT as numbers (width, height, then one ARGB
// value per pixel), read with xprop; empty while there is no such window.
std::vector<unsigned long> WindowIcon(const std::string& display) {
  const std::string command =
      "xprop -display " + display +
      " -name VORKAT -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON 2>/dev/null";
  std::vector<unsigned long> values;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  std::string text;
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return values;
  std::string numbers = text.substr(equals + 1);
  for (char& c : numbers)
    if (c == ',') c = ' ';
  std::istringstream in(numbers);
  unsigned long v = 0;
  while (in >> v) values.push_back(v);
  return values;
}

// A property of the window named VORKAT as xprop prints it ("" while there is no such window).
std::string WindowProperty(const std::string& display, const std::string& property) {
  const std::string command =
      "xprop -display " + display + " -name VORKAT " + property + " 2>/dev/null";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text;
}

// The value of `key` in the desktop entry.
std::string DesktopEntry(const std::string& key) {
  std::ifstream in(std::string(VORKAT_SOURCE_DIR) + "/dist/org.vorkat.Vorkat.desktop");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

class WindowIconTest : public desktop_test::OnVirtualDisplay {};

TEST_F(WindowIconTest, TheWindowShowsTheInstalledIconAndNamesTheDesktopEntry) {
  if (std::system("command -v xprop >/dev/null") != 0) GTEST_SKIP() << "xprop is not installed";

  const std::string binary = VORKAT_BINARY;
  const std::string png = binary.substr(0, binary.rfind('/')) + "/generated/icons/64x64.png";
  platform::RgbImage installed;
  ASSERT_TRUE(platform::bench::ReadPng(png, installed)) << png;

  desktop_test::Program program({}, desktop_test::WindowEnv(display_));
  std::vector<unsigned long> icon;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       icon.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    icon = WindowIcon(display_.Name());
  }
  // The desktop finds the entry by the window's class (and on Wayland by its app id, the
  // entry's name, which the Wayland test checks).
  const std::string window_class = WindowProperty(display_.Name(), "WM_CLASS");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitExit(10s), 0) << program.Stderr();
  EXPECT_EQ(DesktopEntry("StartupWMClass"), "org.vorkat.Vorkat");
  EXPECT_EQ(window_class, "WM_CLASS(STRING) = \"org.vorkat.Vorkat\", \"org.vorkat.Vorkat\"\n");

  ASSERT_GE(icon.size(), 2u) << "the window has no icon";
  ASSERT_EQ(icon[0], 64u);
  ASSERT_EQ(icon[1], 64u);
  ASSERT_EQ(icon.size(), 2u + 64u * 64u);
  int opaque = 0, differing = 0;
  for (size_t i = 0; i < 64u * 64u; ++i) {
    const unsigned long argb = icon[2 + i];
    if ((argb >> 24) == 0) continue;  // transparent: its colour does not show
    ++opaque;
    const uint8_t* rgb = &installed.rgb[i * 3];
    if (((argb >> 16) & 0xff) != rgb[0] || ((argb >> 8) & 0xff) != rgb[1] ||
        (argb & 0xff) != rgb[2])
      ++differing;
  }
  EXPECT_GT(opaque, 64 * 64 / 3) << "the picture covers much of the icon";
  EXPECT_EQ(differing, 0);
}

}  // namespace
