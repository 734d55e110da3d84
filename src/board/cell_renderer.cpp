// The cell renderer: bevelled blocks, the bomb, the images, and the army scene's hooks.
#include "board/cell_renderer.h"

#include <numbers>

#include "board/army.h"
#include "board/hooks.h"
#include "board/pieces.h"
#include "board/playfield.h"
#include "data/images.h"
#include "machine/display.h"
#include "machine/numbers.h"

namespace board {

namespace {

// Real coordinates become pixels by rounding half to even, as everywhere in the program.
int Px(double v) {
  return platform::RoundEven(v);
}

void Line(double x1, double y1, double x2, double y2, int colour) {
  platform::DrawLine(Px(x1), Px(y1), Px(x2), Px(y2), colour);
}

// A round black bomb with a short fuse: the lower half circle and the two sides and top of its
// body, filled red, with a light red highlight at the lower right.
void DrawBomb(int left, int top, int right, int bottom) {
  constexpr double kPi = std::numbers::pi;
  const double cx = left + 6.5;
  const double cy = bottom - 14.0 / 3.0;
  const double r = 14.0 / 3.0;
  platform::DrawArc(Px(cx), Px(cy), Px(r), 8, kPi, 0.0);
  Line(left + 7.0 / 3.0, cy, left + 7.0 / 3.0, cy - r, 8);
  const double side_x = right - 4.0 / 3.0;
  Line(side_x, cy, side_x, cy - r, 8);
  Line(side_x, cy - r, side_x - 28.0 / 3.0, cy - r, 8);
  Line(cx, top, cx, top + 2.8, 8);
  Line(left + 7.0 / 3.0, top, side_x, top, 8);
  platform::FloodFill(left + 7, top + 7, 4, 8);
  platform::DrawArc(Px(cx), Px(cy), 4, 12, 5.012389, 2.0 * kPi);
}

// Copies the picture's pixels above 0 onto the screen at (left, top); with `opaque` every
// pixel, 0 included.
void DrawImage(const data::CellImage& image, int left, int top, bool opaque) {
  for (int i = 1; i <= data::kCellImageSize; ++i) {
    for (int j = 1; j <= data::kCellImageSize; ++j) {
      const int16_t value = image(j, i);
      if (opaque || value > 0) platform::SetPixel(left + j - 1, top + i - 1, value);
    }
  }
}

// The soldier in his pose, with his open parachute one cell above him while the cell above him
// is free and he is below row 1.
void DrawSoldier(int left, int top) {
  const SoldierRecord& soldier = Soldier;
  if (soldier.pose == 1) {
    DrawImage(data::SoldierImage.Pose(1), left, top, false);
    return;
  }
  DrawImage(data::SoldierImage.Pose(2), left, top, false);
  const int above = soldier.row - 1;
  if (Grid::Contains(soldier.column, above) && Playfield(soldier.column, above) == 0 &&
      soldier.parachute != 0 && soldier.row > 1)
    DrawImage(data::ParachuteImage, left, top - 14, false);
}

// A 3-pixel border in `c`, an 8 x 8 centre in the lighter partner `p` and four diagonals in `p`
// from the cell's corners to the centre's.
void DrawBevelledBlock(int left, int top, int right, int bottom, int c, int p) {
  platform::FillBox(left, top, right, bottom, c);
  platform::FillBox(left + 3, top + 3, right - 3, bottom - 3, p);
  platform::DrawLine(left, top, left + 3, top + 3, p);
  platform::DrawLine(right, bottom, right - 3, bottom - 3, p);
  platform::DrawLine(right, top, right - 3, top + 3, p);
  platform::DrawLine(left, bottom, left + 3, bottom - 3, p);
}

}  // namespace

void DrawCell(int column, int row, int16_t& code) {
  if (code == 7) code = 8;
  if (code >= 9 && code <= 15) code = static_cast<int16_t>(code - 8);
  const int partner = code == 8 ? 7 : code + 8;

  if (code > 0 && code != cell::kSoldier && column == Soldier.column && row == Soldier.row)
    CrushSoldier();
  const HelicopterRecord& helicopter = Helicopter;
  if (code > 0 && helicopter.present == 1 && row == helicopter.row &&
      (column == helicopter.column || column == helicopter.column + 1))
    HitHelicopter();

  if (row <= 0) return;
  const int left = CellLeft(column), right = CellRight(column);
  const int top = CellTop(row), bottom = CellBottom(row);
  switch (code) {
    case cell::kEmpty:
      platform::FillBox(left, top, right, bottom, 0);
      break;
    case cell::kBomb:
      DrawBomb(left, top, right, bottom);
      break;
    case cell::kExplosion:
      DrawImage(data::ExplosionImage, left, top, false);
      break;
    case cell::kAcidDrop:
      DrawImage(data::AcidDropImage, left, top, true);
      break;
    case cell::kSoldier:
      DrawSoldier(left, top);
      break;
    default:
      if (code >= 1 && code <= 15) DrawBevelledBlock(left, top, right, bottom, code, partner);
      break;
  }
}

void DrawPiece(int16_t& code) {
  for (int i = 1; i <= 4; ++i) {
    const int x = ActivePiece.x[i], y = ActivePiece.y[i];
    DrawCell(x, y, code);
    ColourField(x, y) = code;
  }
}

}  // namespace board
