// Entry point: reads the command line, opens the desktop window or the headless bench (in the
// browser build the page), runs.
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_flow.h"
#include "app/one_game.h"
#include "backends/backends.h"
#include "machine/backend.h"
#include "machine/error_policy.h"
#include "machine/failure.h"
#include "machine/key_repeat.h"
#include "machine/system.h"
#include "machine/window_events.h"
#include "pages/highscore_file.h"
#include "pages/highscores.h"
#include "replay/game_recorder.h"
#include "replay/record_replay.h"

#ifndef __EMSCRIPTEN__
#include "share/share.h"

// The window's icon, drawn at build time (tools/make_icons).
extern const int kWindowIconSize;
extern const uint8_t kWindowIconRgba[];
#endif

namespace {

// A shared table takes recordings of at most this size; a game that grows larger is not sent.
constexpr size_t kMaxSharedGameBytes = 256 * 1024;
#ifndef __EMSCRIPTEN__
// A recording fetched from an address is read at most this far.
constexpr size_t kMaxDownloadBytes = 16 * 1024 * 1024;
// At the end of the program the games not yet sent get this long.
constexpr double kSendAtExit_s = 20;
#endif

#ifdef __EMSCRIPTEN__
constexpr bool kInBrowser = true;  // the page keeps the table in its own stored folder
#else
constexpr bool kInBrowser = false;
#endif

// Where the desktop keeps the highscore table: $XDG_DATA_HOME/vorkat/vorkat.hsc, with
// ~/.local/share for an unset (or relative) XDG_DATA_HOME; the current directory when there is
// no home at all.
std::string DesktopHighscoreFile() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string data;
  if (xdg && xdg[0] == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* user = getpwuid(getuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return pages::kHighscoreFileName;
    data = std::string(home) + "/.local/share";
  }
  return data + "/vorkat/" + pages::kHighscoreFileName;
}

std::string Usage() {
  return "usage: vorkat [options]\n"
         "  --fullscreen          start in fullscreen (Alt+Enter toggles)\n"
         "  --scale N             window size as N times 640x480 (a whole number 1..16)\n"
         "  --scaling MODE        sharp (default) or nearest, where the picture's factor is not "
         "whole\n"
         "  --mute                no sound (no sound device is opened)\n"
         "  --volume 0..100       sound volume (default 100)\n"
         "  --highscores FILE     keep the highscore table in FILE\n"
         "  --key-repeat DELAY_MS,RATE_HZ  held keys repeat after DELAY_MS, RATE_HZ a second\n"
         "                        (default 500,10.9); --key-repeat off: no repeat\n"
         "  --no-focus-pause      keep a game running when the window loses the focus\n"
         "  --stats               print presentation and CPU figures at exit\n"
         "  --headless            run the bench: no window, virtual clock, commands on stdin\n"
         "  --script FILE         bench: read the commands from FILE\n"
         "  --start-time SECONDS  bench: clock start in seconds since midnight, 0 <= SECONDS < "
         "86400\n"
         "                        (default 43200)\n"
         "  --record FILE         write what the run takes from outside to FILE\n"
         "                        (see " VORKAT_DOC_DIR
         "/recording.md)\n"
         "  --replay FILE         play a recorded run again (with --headless: at once, then the "
         "bench);\n"
         "                        FILE may be the address of a game on a shared table\n"
         "  --share URL           send each finished game to the shared table at URL\n"
         "  --help, --version\n"
         "\n"
         "keys in a game: Left/Right move, Up or Enter rotates, Down drops a row, 0 drops fast,\n"
         "  Space: acid rain, m/s: music off/on, 1 2 3: songs, p: pause, F1: info, F10: boss key,\n"
         "  F11: shell, Esc: end the game, t: quit\n"
         "menus: Up/Down move, Enter chooses, Esc leaves setup;\n"
         "  Esc in the main menu ends the program\n"
         "gamepad: d-pad or left stick as the arrows; A rotates (in menus: chooses); B drops fast\n"
         "  (elsewhere: back as Esc, but never out of the main menu); X: acid rain; Start: pause\n"
         "  (at the score box and the name: Enter); Back/Select: end the game\n"
         "\n"
         "highscore table: " +
         DesktopHighscoreFile() +
         "\n"
         "  (with --headless: vorkat.hsc in the current directory)\n"
         "\n"
         "more in the manual page vorkat(6) and in " VORKAT_DOC_DIR "/README.md\n";
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vorkat: %s\n%s", message.c_str(), Usage().c_str());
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
  std::string highscores;  // empty: where the backend keeps it
  platform::KeyRepeatSettings keyRepeat;
  bool focusPause = true;
  std::string record;
  std::string replay;
  std::string share;
  platform::DesktopOptions desktop;
  platform::BenchOptions bench;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
#ifndef __EMSCRIPTEN__
  options.desktop.iconRgba = kWindowIconRgba;
  options.desktop.iconSize = kWindowIconSize;
#endif
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
      return argv[++i];
    };
    double number = 0;
    int whole = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage().c_str(), stdout);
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
    } else if (arg == "--highscores") {
      options.highscores = value("--highscores");
      if (options.highscores.empty()) UsageError("--highscores needs a file name");
    } else if (arg == "--key-repeat") {
      if (!platform::ParseKeyRepeat(value("--key-repeat"), options.keyRepeat))
        UsageError("--key-repeat takes DELAY_MS,RATE_HZ (1..5000, 0.5..50) or off");
    } else if (arg == "--no-focus-pause") {
      options.focusPause = false;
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
    } else if (arg == "--record") {
      options.record = value("--record");
      if (options.record.empty()) UsageError("--record needs a file name");
    } else if (arg == "--replay") {
      options.replay = value("--replay");
      if (options.replay.empty()) UsageError("--replay needs a file name");
    } else if (arg == "--share") {
      options.share = value("--share");
      if (options.share.empty()) UsageError("--share needs the address of a shared table");
    } else {
      UsageError("unknown option " + std::string(arg));
    }
  }
  if (!options.record.empty() && !options.replay.empty())
    UsageError("--record and --replay cannot be used together");
  if (!options.share.empty() && (!options.record.empty() || !options.replay.empty()))
    UsageError("--share cannot be used with --record or --replay");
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
#ifndef __EMSCRIPTEN__
  if (!options.share.empty()) {
    platform::GameRecorderOptions share;
    share.origin = options.headless ? "bench" : "window";
    share.program = VORKAT_VERSION;
    share.files = {{pages::kHighscoreFileName, pages::HighscoreFile()}};
    share.maxBytes = kMaxSharedGameBytes;
    share.beforeShutdown = [] { share::FinishSending(kSendAtExit_s); };
    app::SetGameHooks([] { platform::BeginGameRecording(app::GameStartWords()); },
                      [] {
                        std::string why;
                        auto game = platform::EndGameRecording(app::GameResultWords(), &why);
                        if (game) {
                          share::SendGame(std::move(*game));
                        } else {
                          std::fprintf(stderr, "vorkat: --share: not sent: %s\n", why.c_str());
                        }
                      });
    return platform::MakeGameRecorder(std::move(backend), std::move(share));
  }
#endif
  if (options.record.empty()) return backend;
  // The table is recorded under its plain name, wherever this run keeps it.
  return platform::MakeRecorder(std::move(backend),
                                {options.record,
                                 options.headless ? "bench" : "window",
                                 VORKAT_VERSION,
                                 {{pages::kHighscoreFileName, pages::HighscoreFile()}}});
}

#ifdef __EMSCRIPTEN__
// A page that names a shared table records each game on its own and hands the recording to
// the page, which sends it only when the player chose to share.
std::unique_ptr<platform::Backend> ShareFromPage(std::unique_ptr<platform::Backend> backend) {
  if (!platform::WebPageShares()) return backend;
  platform::GameRecorderOptions share;
  share.origin = "page";
  share.program = VORKAT_VERSION;
  share.files = {{pages::kHighscoreFileName, pages::HighscoreFile()}};
  share.maxBytes = kMaxSharedGameBytes;
  app::SetGameHooks(
      [] {
        // The page's files are in its stored folder, read afresh only inside an update: the
        // recording starts with the table as it is stored now.
        platform::BeginFileUpdate(pages::HighscoreFile());
        platform::EndFileUpdate(pages::HighscoreFile());
        platform::BeginGameRecording(app::GameStartWords());
      },
      [] {
        std::string why;
        auto game = platform::EndGameRecording(app::GameResultWords(), &why);
        platform::WebShareGame(game ? *game : std::string(), why);
      });
  return platform::MakeGameRecorder(std::move(backend), std::move(share));
}
#endif

#ifdef VORKAT_WEB_VIEWER
// The page's replay viewer: plays the game the page fetched from its shared table at the
// recorded pace, with its sound, and ends where the game ended. A recording that cannot be
// played ends the program with status 2 and one line that says why; the replay's own checks
// end it the same way when the game goes another way.
[[noreturn]] void WatchInPage(std::unique_ptr<platform::Backend> backend, const Options& options) {
  backend = platform::WebWatchingBackend(std::move(backend));
  platform::SetBackend(backend.get());
  std::string why;
  auto bytes = platform::WebWatchedRecording();
  std::optional<platform::Recording> recording;
  if (!bytes) {
    why = "the page has no recording to play";
  } else {
    recording = platform::ReadRecording(std::move(*bytes), &why);
  }
  app::GameResult result;
  if (recording && (recording->game.empty() || !app::ValidGameStartWords(recording->game, &why) ||
                    !app::ParseGameResultWords(recording->result, result))) {
    if (why.empty()) why = "it is not the recording of one whole game";
    recording.reset();
  }
  if (!recording) {
    std::fprintf(stderr, "vorkat: the recording cannot be played: %s\n", why.c_str());
    platform::EndProgram(2);
  }
  platform::WebWatchBegins(result.name, result.points, result.lines);
  const std::vector<std::string> words = recording->game;
  backend =
      platform::MakeReplayer(std::move(backend), std::move(*recording), {"the recording", true});
  // The replay's table is the recorded copy in its scratch folder; the page's is never touched.
  pages::SetHighscoreFile(platform::ReplayScratchFolder() + "/" + pages::kHighscoreFileName, false);
  platform::SetBackend(backend.get());
  platform::SetFailureSink(platform::ErrorPolicy);
  platform::SetKeyRepeat(options.keyRepeat);
  platform::SetPauseWhenAway(options.focusPause);
  app::PlayOneGame(words);
}
#endif

// Reads the recording to replay, from a file or (outside the browser) a shared table's address.
std::optional<platform::Recording> ReadReplay(const std::string& source, std::string* reason) {
#ifndef __EMSCRIPTEN__
  if (share::IsUrl(source)) {
    auto bytes = share::Download(source, kMaxDownloadBytes, reason);
    if (!bytes) return std::nullopt;
    return platform::ReadRecording(std::move(*bytes), reason);
  }
#endif
  return platform::LoadRecording(source, reason);
}

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::optional<platform::Recording> replay;
  // A page has no command line, so it never records or replays (and leaves that code out).
  if (!kInBrowser && !options.replay.empty()) {
    std::string reason;
    replay = ReadReplay(options.replay, &reason);
    if (!replay) {
      std::fprintf(stderr, "vorkat: %s: %s\n", options.replay.c_str(), reason.c_str());
      return 2;
    }
  }
#ifdef __EMSCRIPTEN__
  // In a web page the page is the only backend (and there is no command line).
  std::unique_ptr<platform::Backend> backend = platform::MakeWebBackend();
#else
  std::unique_ptr<platform::Backend> backend = options.headless
                                                   ? platform::MakeBenchBackend(options.bench)
                                                   : platform::MakeDesktopBackend(options.desktop);
#endif
  // The bench fails to start only on its script, a usage error; the window on the display.
  if (!backend) return options.headless ? 2 : 1;
#ifdef VORKAT_WEB_VIEWER
  WatchInPage(std::move(backend), options);
#endif
  // The table's file: a replay reads the recorded copy in its scratch folder; the bench keeps
  // its table in the current directory, so that scripted runs stay apart.
  if (replay) {
    pages::SetHighscoreFile(pages::kHighscoreFileName, false);
  } else if (!options.highscores.empty()) {
    pages::SetHighscoreFile(options.highscores, false);
  } else if (!options.headless && !kInBrowser) {
    pages::SetHighscoreFile(DesktopHighscoreFile(), true);
  }
#ifndef __EMSCRIPTEN__
  if (!options.share.empty()) {
    std::string why;
    if (!share::StartSharing(options.share, &why))
      UsageError("--share " + options.share + ": " + why);
  }
#endif
  // A recording of one game starts the program in that game rather than at the intro.
  const std::vector<std::string> one_game = replay ? replay->game : std::vector<std::string>();
  if (!kInBrowser) {
    backend = RecordOrReplay(options, std::move(backend), std::move(replay));
    if (!backend) return 2;  // the recording cannot be made: a usage error
    // A replay's table is the scratch folder's copy, before and after a hand-over.
    if (!platform::ReplayScratchFolder().empty())
      pages::SetHighscoreFile(platform::ReplayScratchFolder() + "/" + pages::kHighscoreFileName,
                              false);
  }
#ifdef __EMSCRIPTEN__
  backend = ShareFromPage(std::move(backend));
#endif
  platform::SetBackend(backend.get());
  platform::SetFailureSink(platform::ErrorPolicy);
  platform::SetKeyRepeat(options.keyRepeat);
  platform::SetPauseWhenAway(options.focusPause);
  // The program never returns from here: it ends through the exit screen, the game's quit key,
  // a closed window or the end of the bench's script.
  if (!one_game.empty()) app::PlayOneGame(one_game);
  app::MainFlow();
}
