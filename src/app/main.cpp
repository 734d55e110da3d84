// Entry point: reads the command line, opens the desktop window or the headless bench, runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/main_flow.h"
#include "platform/backend.h"
#include "platform/error_policy.h"
#include "platform/failure.h"
#include "platform/platform_backends.h"

// The window's icon, drawn at build time (tools/make_icons).
extern const int kWindowIconSize;
extern const uint8_t kWindowIconRgba[];

namespace {

constexpr const char* kUsage =
    "usage: vorkat [options]\n"
    "  --fullscreen          start in fullscreen (Alt+Enter toggles)\n"
    "  --scale N             window size as N times 640x480 (a whole number 1..16)\n"
    "  --mute                no sound\n"
    "  --volume 0..100       sound volume (default 100)\n"
    "  --stats               print presentation and CPU figures at exit\n"
    "  --headless            run the bench: no window, virtual clock, commands on stdin\n"
    "  --script FILE         bench: read the commands from FILE\n"
    "  --start-time SECONDS  bench: clock start in seconds since midnight, 0 <= SECONDS < 86400\n"
    "                        (default 43200)\n"
    "  --help, --version\n";

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vorkat: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

bool ParseNumber(const char* text, double min, double max, double& value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= min && v <= max)) return false;
  value = v;
  return true;
}

// A whole number in decimal digits only ("2", not "2.5" or "2e0").
bool ParseWhole(const char* text, int min, int max, int& value) {
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
      std::strlen(text) > 9)
    return false;
  const int v = std::atoi(text);
  if (v < min || v > max) return false;
  value = v;
  return true;
}

struct Options {
  bool headless = false;
  platform::DesktopOptions desktop;
  platform::BenchOptions bench;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.desktop.iconRgba = kWindowIconRgba;
  options.desktop.iconSize = kWindowIconSize;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
      return argv[++i];
    };
    double number = 0;
    int whole = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("vorkat %s\n", VORKAT_VERSION);
      std::exit(0);
    } else if (arg == "--fullscreen") {
      options.desktop.fullscreen = true;
    } else if (arg == "--scale") {
      if (!ParseWhole(value("--scale"), 1, 16, whole))
        UsageError("--scale takes a whole number 1..16");
      options.desktop.scale = whole;
    } else if (arg == "--mute") {
      options.desktop.mute = true;
    } else if (arg == "--volume") {
      if (!ParseNumber(value("--volume"), 0, 100, number)) UsageError("--volume takes 0..100");
      options.desktop.volume = static_cast<int>(number);
    } else if (arg == "--stats") {
      options.desktop.stats = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      options.bench.script = value("--script");
    } else if (arg == "--start-time") {
      // Within one day: the single-precision clock keeps its 1/100 s steps there.
      if (!ParseNumber(value("--start-time"), 0, 86400, number) || number >= 86400)
        UsageError("--start-time takes seconds since midnight, 0 <= SECONDS < 86400");
      options.bench.startTime_s = number;
    } else {
      UsageError("unknown option " + std::string(arg));
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::unique_ptr<platform::Backend> backend = options.headless
                                                   ? platform::MakeBenchBackend(options.bench)
                                                   : platform::MakeDesktopBackend(options.desktop);
  // The bench fails to start only on its script, a usage error; the window on the display.
  if (!backend) return options.headless ? 2 : 1;
  platform::SetBackend(backend.get());
  platform::SetFailureSink(platform::ErrorPolicy);
  // The program never returns from here: it ends through the exit screen, the game's quit key,
  // a closed window or the end of the bench's script.
  app::MainFlow();
}
