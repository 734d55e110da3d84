// A stand-in for the page's side of the browser backend, for native tests of its C++ parts:
// it records what the presenter and the audio feed hand to the page.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace web_fake {

struct Present {
  int width = 0, height = 0;
  std::vector<int32_t> rects;  // x, y, width, height each; empty: the whole picture
  std::vector<uint8_t> rgba;   // the whole picture as handed over
};

// The canvas as the page keeps it: resized (and so cleared) when a present brings another size,
// then only the handed-over rectangles copied in.
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct Page {
  // The page's clock (emscripten_get_now) and its sleeps: each advances the clock by what was
  // asked plus `lateness(ms)`, as a browser's timers come late.
  double now_ms = 0;
  bool started = false;  // the first click or key came (vorkat_web_poll reports it)
  std::function<double(double)> lateness;
  std::vector<double> sleeps;               // the milliseconds asked for
  int displayWidth = 0, displayHeight = 0;  // what vorkat_web_display_* report
  int audioRate_hz = 0;                     // what vorkat_web_audio_rate reports (0: not ready)
  std::vector<int> activations;             // the arguments of vorkat_web_audio_activate
  std::vector<std::vector<float>> pushes;
  std::vector<int> aheads;  // for each push, how many of its samples lie ahead of real time
  std::vector<Present> presents;
  Canvas canvas;
  // Keys the page queued (as vorkat_web_next_key gives them) with their holders, taken at the
  // next poll; and the arguments of vorkat_web_line_entry.
  std::deque<std::pair<int, int>> keys;
  int holder = 0;
  std::vector<int> lineEntries;
};

// The recording; Reset() before each test.
Page& ThePage();
void Reset();

}  // namespace web_fake
