// Internal display state shared by the drawing, turtle and text parts of the display services.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/display.h"

namespace platform {

// Everything the display remembers between calls; one instance for the whole run.
struct DisplayState {
  Screen screen;
  int foreground = 15;
  int background = 0;  // text mode only
  int drawingColour = 15;
  Pt cursor{};  // graphics cursor
  int textRow = 1;
  int textCol = 1;
  bool pendingWrap = false;  // a character went into the last column; the next one wraps first
};

DisplayState& DisplayStateRef();

inline bool IsGraphicsMode(Mode m) {
  return m == Mode::Mode640x480 || m == Mode::Mode320x200;
}
int TextRowsOf(Mode m);  // 30, 25, 25 (0 without a mode)
int TextColsOf(Mode m);  // 80, 40, 80 (0 without a mode)

// Reports a rejected drawing call when the current mode has no pixels; true when drawing is
// allowed.
bool RequireGraphics(std::string_view op);

// The attribute a drawing colour argument selects in the current graphics mode (-1: foreground).
uint8_t ResolveDrawColour(int colour);

// Change tracking: a changed pixel rectangle (clipped here), or the whole screen.
void TouchRect(int x0, int y0, int x1, int y1);
void TouchAll();
// A colour register changed: the pixels of that attribute change colour.
void TouchColour(int attribute);
// Turns the colour registers changed since the last present into changed rectangles: the parts
// of the screen where those attributes are drawn (all of it when they are nearly everywhere).
void ResolveColourChanges();

// Draws a clipped one-pixel line including both ends and records the change; no state update.
void RasterLine(Pt a, Pt b, uint8_t colour);

// The text-mode cell attribute of the current colours: (bg mod 8) * 16 + (fg mod 16), +128
// blinking.
uint8_t TextAttribute();

// Keeps the text cursor the backends show in step with the text state.
void SyncTextCursor();

}  // namespace platform
