// The display services: screen modes, palette, pixel drawing, turtle strings and text output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

enum class Mode { None, Mode640x480, Mode320x200, ModeText80x25 };

enum class PrintEnd { NewLine, Stay, NextZone };

// Colour argument meaning "the current foreground colour".
constexpr int kDefaultColour = -1;

// A PaletteValue: red + 256*green + 65536*blue, each 0..63; -1 leaves an attribute unchanged.
using PaletteValue = int32_t;
constexpr PaletteValue kKeepColour = -1;
constexpr PaletteValue MakePaletteValue(int r, int g, int b) {
  return r + 256 * g + 65536 * b;
}

struct Pt {
  int x = 0;
  int y = 0;
};

// How the second point of a two-point operation is given.
enum class To { Absolute, Offset };

// Caller-owned store for SaveBlock/DrawBlock. `capacity_bytes` is the size the program declared
// for it (4 + 4*h*ceil(w/8) bytes per w x h block in 640x480, 4 + w*h in 320x200).
struct BlockStore {
  explicit BlockStore(int capacity) : capacity_bytes(capacity) {}
  int capacity_bytes;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// ---- Modes, screen, colours ----
bool SetMode(Mode mode);
Mode CurrentMode();
bool ClearScreen();
bool SetForeground(int colour);
int Foreground();
bool SetPaletteEntry(int attribute, PaletteValue value);
bool ResetPalette();
// Waits for the next vertical retrace (60 Hz; 70 Hz in 320x200); presents the frame. Safe point.
bool WaitRetrace();

// ---- Drawing (graphics modes only) ----
// p1 omitted (nullopt) means the graphics cursor; p2 may be an offset from the first point.
bool DrawLine(std::optional<Pt> p1, Pt p2, int colour = kDefaultColour, To to = To::Absolute);
bool DrawBox(std::optional<Pt> p1, Pt p2, int colour = kDefaultColour, To to = To::Absolute);
bool FillBox(std::optional<Pt> p1, Pt p2, int colour = kDefaultColour, To to = To::Absolute);
inline bool DrawLine(int x1, int y1, int x2, int y2, int colour = kDefaultColour) {
  return DrawLine(Pt{x1, y1}, Pt{x2, y2}, colour);
}
inline bool DrawBox(int x1, int y1, int x2, int y2, int colour = kDefaultColour) {
  return DrawBox(Pt{x1, y1}, Pt{x2, y2}, colour);
}
inline bool FillBox(int x1, int y1, int x2, int y2, int colour = kDefaultColour) {
  return FillBox(Pt{x1, y1}, Pt{x2, y2}, colour);
}
bool SetPixel(int x, int y, int colour = kDefaultColour);
int GetPixel(int x, int y);  // -1 off screen (or in text mode)
bool FloodFill(int x, int y, int fill, int border = kDefaultColour);
bool DrawCircle(int cx, int cy, int radius, int colour = kDefaultColour);
bool DrawArc(int cx, int cy, int radius, int colour, double start, double end);
bool SaveBlock(Pt p1, Pt p2, BlockStore& store);
bool DrawBlock(int x, int y, const BlockStore& store);
bool DrawTurtle(std::string_view commands);
Pt GraphicsCursor();
int DrawingColour();

// ---- Text ----
bool SetTextColours(int fg, int bg);
// Row/column omitted keep the current one; visible: 1 show, 0 hide, omitted unchanged.
bool SetTextCursor(std::optional<int> row, std::optional<int> col,
                   std::optional<int> visible = std::nullopt);
bool Print(std::string_view text, PrintEnd end = PrintEnd::NewLine);
bool PrintNumber(long n, PrintEnd end = PrintEnd::NewLine);
bool PrintSpaces(int n, PrintEnd end = PrintEnd::NewLine);
int CharAt(int row, int col);  // text mode only; -1 when rejected
int TextRow();
int TextColumn();

// ---- What the backends present ----
struct Rect {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
  bool Empty() const { return x1 < x0 || y1 < y0; }
};

// The 16 colour registers (6-bit red, green, blue) every mode starts with.
inline constexpr std::array<std::array<uint8_t, 3>, 16> kDefaultPalette16 = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

struct Screen {
  static constexpr int kMaxWidth = 640;
  static constexpr int kMaxHeight = 480;
  static constexpr int kTextCols = 80;
  static constexpr int kTextRows = 25;
  static constexpr int kMaxDirty = 32;

  Mode mode = Mode::None;
  int width = 0;  // pixels of the graphics mode (0 in text mode)
  int height = 0;
  // Attribute of every pixel, row-major with stride `width`.
  std::array<uint8_t, kMaxWidth * kMaxHeight> pixels{};
  // Colour registers, 6-bit red, green, blue (16 used in 640x480 and text mode, 256 in 320x200).
  std::array<std::array<uint8_t, 3>, 256> palette{};
  int paletteSize = 16;
  // Text mode cells: character code and attribute (bg*16 + fg, +128 blinking).
  std::array<uint8_t, kTextCols * kTextRows> chars{};
  std::array<uint8_t, kTextCols * kTextRows> attrs{};
  int cursorRow = 1;  // 1-based text cursor
  int cursorCol = 1;
  bool cursorVisible = false;

  // Change tracking since the last present: changed pixel rectangles (or all of it). A colour
  // register change counts as a change of the pixels drawn in that attribute.
  uint64_t version = 0;   // grows on every visible change
  bool fullDirty = true;  // a mode switch, a text change or a recolouring of most of the screen
  int dirtyCount = 0;
  std::array<Rect, kMaxDirty> dirty{};
  // The pixels whose colour register changed, as rectangles of 8 x 8 tiles (any number of
  // them; a presenter compares their colours with what it shows).
  std::vector<Rect> recoloured;
};

// The screen, with its change tracking brought up to date (colour register changes become
// changed rectangles here).
const Screen& GetScreen();
// A backend that never shows the screen (the bench) switches the tracking of changed
// rectangles off; `version` still grows with every change. A switch either way counts as a
// change of the whole screen.
void SetChangeTracking(bool on);
// A backend calls this after it presented the screen.
void MarkPresented();
// A presenter that finds the pixels of a colour register change itself when nothing was drawn
// since the last present (it knows where each colour lies) says so: the screen then lists no
// recoloured rectangles for such a change, unless something is drawn before the present.
void SetPresenterFindsRecoloured(bool on);

}  // namespace platform
