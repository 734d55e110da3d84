// Factories of the two backends, for main: the SDL desktop window and the headless bench.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/scaler.h"

namespace platform {

struct DesktopOptions {
  bool fullscreen = false;
  int scale = 0;                     // 0: the largest whole multiple that fits, at most 2
  Scaling scaling = Scaling::Sharp;  // where the picture's factor is not whole
  bool mute = false;
  int volume = 100;
  bool stats = false;
};

// Opens the window (and audio); returns nullptr after printing why when no display is available.
std::unique_ptr<Backend> MakeDesktopBackend(const DesktopOptions& options);

struct BenchOptions {
  std::string script;          // empty: standard input
  double startTime_s = 43200;  // virtual clock start, seconds since midnight
};

std::unique_ptr<Backend> MakeBenchBackend(const BenchOptions& options);

}  // namespace platform
