// Entry point: reads the command line, opens the desktop window or the headless bench, runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/error_policy.h"
#include "app/main_flow.h"
#include "platform/backend.h"
#include "platform/failure.h"
#include "platform/platform_backends.h"

namespace {

constexpr const char* kUsage =
    "usage: vorkat [options]\n"
    "  --fullscreen          start in fullscreen (Alt+Enter toggles)\n"
    "  --scale N             window size as N times 640x480\n"
    "  --scaling MODE        sharp (default) or nearest, where the picture's factor is not whole\n"
    "  --mute                no sound\n"
    "  --volume 0..100       sound volume (default 100)\n"
    "  --stats               print presentation and CPU figures at exit\n"
    "  --headless            run the bench: no window, virtual clock, commands on stdin\n"
    "  --script FILE         bench: read the commands from FILE\n"
    "  --start-time SECONDS  bench: clock start in seconds since midnight (default 43200)\n"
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

struct Options {
  bool headless = false;
  platform::DesktopOptions desktop;
  platform::BenchOptions bench;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
      return argv[++i];
    };
    double number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::printf("vorkat %s\n", VORKAT_VERSION);
      std::exit(0);
    } else if (arg == "--fullscreen") {
      options.desktop.fullscreen = true;
    } else if (arg == "--scale") {
      if (!ParseNumber(value("--scale"), 1, 16, number)) UsageError("--scale takes 1..16");
      options.desktop.scale = static_cast<int>(number);
    } else if (arg == "--scaling") {
      const std::string_view mode = value("--scaling");
      if (mode == "sharp") {
        options.desktop.scaling = platform::Scaling::Sharp;
      } else if (mode == "nearest") {
        options.desktop.scaling = platform::Scaling::Nearest;
      } else {
        UsageError("--scaling takes sharp or nearest");
      }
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
      if (!ParseNumber(value("--start-time"), 0, 1e7, number))
        UsageError("--start-time takes seconds since midnight");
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
  if (!backend) return 1;
  platform::SetBackend(backend.get());
  platform::SetFailureSink(app::ErrorPolicy);
  // The program never returns from here: it ends through the exit screen, the game's quit key,
  // a closed window or the end of the bench's script.
  app::MainFlow();
}
