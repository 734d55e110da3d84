// Shared fixture of the game-screen tests: a fresh 640x480 screen over the fake backend, loaded
// picture tables, reset game state, read-back helpers and optional PNG screenshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backends/headless/png_io.h"
#include "base/font.h"
#include "board/acid_meter.h"
#include "board/army.h"
#include "board/playfield.h"
#include "board/score_board.h"
#include "board/settings.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "hud/score_panel.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "present/render_rgb.h"
#include "support/fake_backend.h"

namespace hud_testing {

inline int g_failures = 0;

// The picture tables are read once per test program, in the order of the start-up.
inline void LoadTablesOnce() {
  static bool loaded = false;
  if (loaded) return;
  data::RestoreData();
  data::LoadImageTables();
  data::LoadBlockFont();
  data::LoadOutlineGlyphs();
  loaded = true;
}

inline int Pixel(int x, int y) {
  return platform::GetPixel(x, y);
}

inline std::vector<uint8_t> Pixels() {
  const platform::Screen& s = platform::GetScreen();
  return {s.pixels.begin(), s.pixels.begin() + s.width * s.height};
}

// Pixels of colour `colour` inside the rectangle (inclusive).
inline int CountIn(int x0, int y0, int x1, int y1, int colour) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += Pixel(x, y) == colour;
  return n;
}

// Fills the rectangle with a pattern of every colour but `avoid`, to see what a drawing touches.
inline void Pattern(int x0, int y0, int x1, int y1, int avoid) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      int c = (x * 7 + y * 3) % 16;
      if (c == avoid) c = (c + 1) % 16;
      platform::SetPixel(x, y, c);
    }
}

// The character printed in 640x480 text cell (row, col), found by its lit pixels; ' ' for a
// cell with no lit pixel, '?' when no printable glyph matches. `colour` gets the colour of its
// lit pixels (-1 when they differ or there are none).
inline char CellChar(int row, int col, int* colour = nullptr) {
  const int x0 = 8 * (col - 1), y0 = 16 * (row - 1);
  int lit_colour = -1;
  bool mixed = false, any = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      int c = Pixel(x0 + x, y0 + y);
      if (c == 0) continue;
      if (any && c != lit_colour) mixed = true;
      lit_colour = c;
      any = true;
    }
  if (colour) *colour = mixed ? -1 : lit_colour;
  if (!any) return ' ';
  for (int code = 33; code < 127; ++code) {
    bool match = true;
    for (int y = 0; y < 16 && match; ++y)
      for (int x = 0; x < 8 && match; ++x) {
        const bool set = (platform::kFont8x16[code][y] >> (7 - x)) & 1;
        match = set == (Pixel(x0 + x, y0 + y) != 0);
      }
    if (match) return static_cast<char>(code);
  }
  return '?';
}

inline std::string RowText(int row, int col, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += CellChar(row, col + i);
  return text;
}

// Writes the screen as a PNG into $VORKAT_SHOT_DIR when that is set (for looking at it).
inline void Shot(const std::string& name) {
  const char* dir = std::getenv("VORKAT_SHOT_DIR");
  if (!dir) return;
  platform::bench::WritePng(std::string(dir) + "/" + name + ".png",
                            platform::RenderRgb(platform::GetScreen()));
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    g_failures = 0;
    platform::SetFailureSink([](std::string_view op, std::string_view reason) {
      ++g_failures;
      ADD_FAILURE() << "rejected: " << op << ": " << reason;
    });
    LoadTablesOnce();
    platform::SetMode(platform::Mode::Mode320x200);
    platform::SetMode(platform::Mode::Mode640x480);
    for (int i = board::kMusic; i <= board::kAcidRain; ++i) board::option[i] = board::kOn;
    board::Playfield.Clear();
    board::ColourField.Clear();
    board::ScoreBoard = {};
    hud::ForgetShownPoints();
    board::AcidMeter = {};
    board::Soldier = {};
    board::Helicopter = {};
    platform::SetRandomState(12345);
  }

  testing_support::FakeBackend backend_;
};

}  // namespace hud_testing
