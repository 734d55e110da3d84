// Entry point: reads the command line, opens the desktop window or the headless bench, runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_flow.h"
#include "pages/highscore_file.h"
#include "platform/backend.h"
#include "platform/error_policy.h"
#include "platform/failure.h"
#include "platform/platform_backends.h"
#include "platform/record_replay.h"

namespace {

constexpr const char* kUsage =
    "usage: vorkat [options]\n"
    "  --fullscreen          start in fullscreen (Alt+Enter toggles)\n"
    "  --scale N             window size as N times 640x480\n"
    "  --mute                no sound\n"
    "  --volume 0..100       sound volume (default 100)\n"
    "  --stats               print presentation and CPU figures at exit\n"
    "  --headless            run the bench: no window, virtual clock, commands on stdin\n"
    "  --script FILE         bench: read the commands from FILE\n"
    "  --start-time SECONDS  bench: clock start in seconds since midnight (default 43200)\n"
    "  --record FILE         write what the run takes from outside to FILE (see "
    "docs/recording.md)\n"
    "  --replay FILE         play a recorded run again (with --headless: at once, then the bench)\n"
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
  std::string record;
  std::string replay;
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
    } else if (arg == "--record") {
      options.record = value("--record");
      if (options.record.empty()) UsageError("--record needs a file name");
    } else if (arg == "--replay") {
      options.replay = value("--replay");
      if (options.replay.empty()) UsageError("--replay needs a file name");
    } else {
      UsageError("unknown option " + std::string(arg));
    }
  }
  if (!options.record.empty() && !options.replay.empty())
    UsageError("--record and --replay cannot be used together");
  return options;
}

}  // namespace

// Wraps the backend for --record or --replay; exits when the recording cannot be used.
std::unique_ptr<platform::Backend> RecordOrReplay(const Options& options,
                                                  std::unique_ptr<platform::Backend> backend,
                                                  std::optional<platform::Recording> replay) {
  if (replay) {
    return platform::MakeReplayer(std::move(backend), std::move(*replay),
                                  {options.replay, !options.headless});
  }
  if (options.record.empty()) return backend;
  return platform::MakeRecorder(std::move(backend), {options.record,
                                                     options.headless ? "bench" : "window",
                                                     VORKAT_VERSION,
                                                     {pages::kHighscoreFileName}});
}

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::optional<platform::Recording> replay;
  if (!options.replay.empty()) {
    std::string reason;
    replay = platform::LoadRecording(options.replay, &reason);
    if (!replay) {
      std::fprintf(stderr, "vorkat: %s: %s\n", options.replay.c_str(), reason.c_str());
      return 2;
    }
  }
  std::unique_ptr<platform::Backend> backend = options.headless
                                                   ? platform::MakeBenchBackend(options.bench)
                                                   : platform::MakeDesktopBackend(options.desktop);
  if (!backend) return 1;
  backend = RecordOrReplay(options, std::move(backend), std::move(replay));
  if (!backend) return 1;
  platform::SetBackend(backend.get());
  platform::SetFailureSink(platform::ErrorPolicy);
  // The program never returns from here: it ends through the exit screen, the game's quit key,
  // a closed window or the end of the bench's script.
  app::MainFlow();
}
