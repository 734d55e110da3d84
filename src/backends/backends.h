// Factories of the backends, for main: the SDL desktop window, the headless bench and, in the
// browser build, the web page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/backend.h"
#include "present/scaler.h"

namespace platform {

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 0;                     // 0: the largest whole multiple that fits, at most 2
  Scaling scaling = Scaling::Sharp;  // where the picture's factor is not whole
  bool mute = false;
  int volume = 100;
  bool stats = false;
  // The window's icon: iconSize x iconSize RGBA pixels, or none when null.
  const uint8_t* iconRgba = nullptr;
  int iconSize = 0;
};

// Opens the window (and audio); returns nullptr after printing why when no display is available.
std::unique_ptr<Backend> MakeDesktopBackend(const DesktopOptions& options);

struct BenchOptions {
  std::string script;          // empty: standard input
  double startTime_s = 43200;  // virtual clock start, seconds since midnight
};

std::unique_ptr<Backend> MakeBenchBackend(const BenchOptions& options);

// The page's canvas, keys, sound and storage (only in the browser build, which has no other).
std::unique_ptr<Backend> MakeWebBackend();

// The page's shared table (browser build): whether the page was given a server's address, and
// handing it one finished game's recording (the page sends it when the player chose so); an
// empty recording, and why, for a game that could not be recorded.
bool WebPageShares();
void WebShareGame(const std::string& recording, const std::string& why);

// The page's replay viewer (vorkat-viewer): the page's backend `page` as the viewer uses it
// (the page's stored files left alone), the recording of the game the page fetched to watch
// (nullopt: none), and telling the page the recorded name (code page 437), points and lines as
// the game begins to play.
std::unique_ptr<Backend> WebWatchingBackend(std::unique_ptr<Backend> page);
std::optional<std::string> WebWatchedRecording();
void WebWatchBegins(const std::string& name_cp437, long points, long lines);

}  // namespace platform
