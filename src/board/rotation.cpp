// The rotation rules: each orientation is recognised by one coordinate of one numbered cell
// relative to the pivot, and a turn puts cells 2..4 on fixed places around the pivot.
#include "board/rotation.h"

#include <span>

#include "board/pieces.h"
#include "board/playfield.h"

namespace board {

namespace {

struct Offset {
  int dx;
  int dy;
};

// Which coordinate of which cell recognises an orientation.
enum class Axis { X, Y };

struct Rule {
  int cell;  // the cell whose coordinate is compared with the pivot's
  Axis axis;
  int offset;      // ... and must equal the pivot's plus this
  Offset next[3];  // cells 2, 3, 4 after the turn, relative to the pivot
  Offset mustBeFree[3];
  int freeCount;
};

// The rules of each shape, in their order of trial.
constexpr Rule kShape1[] = {
    // T4 (arms down, left, up) -> T1
    {2, Axis::X, -1, {{0, -1}, {-1, 0}, {1, 0}}, {{1, 0}}, 1},
    // T3 (arms right, down, left) -> T4
    {4, Axis::X, -1, {{-1, 0}, {0, 1}, {0, -1}}, {{0, -1}}, 1},
    // T2 (arms up, right, down) -> T3
    {2, Axis::X, 1, {{0, 1}, {1, 0}, {-1, 0}}, {{-1, 0}}, 1},
    // T1 (spawn: arms left, up, right) -> T2
    {3, Axis::X, -1, {{1, 0}, {0, -1}, {0, 1}}, {{0, 1}}, 1},
};

constexpr Rule kShape3[] = {
    // S2 (upright) -> S1
    {3, Axis::Y, -1, {{1, 0}, {-1, 1}, {0, 1}}, {{0, 1}, {-1, 1}}, 2},
    // S1 (spawn, flat) -> S2
    {3, Axis::Y, 1, {{1, 0}, {0, -1}, {1, 1}}, {{0, -1}, {1, 1}}, 2},
};

constexpr Rule kShape4[] = {
    // Z2 (upright) -> Z1
    {3, Axis::Y, -1, {{1, 0}, {2, 1}, {1, 1}}, {{1, 1}, {2, 1}}, 2},
    // Z1 (spawn, flat) -> Z2
    {3, Axis::Y, 1, {{1, 0}, {1, -1}, {0, 1}}, {{1, -1}, {0, 1}}, 2},
};

constexpr Rule kShape5[] = {
    // A (spawn) -> B
    {2, Axis::Y, -1, {{1, 0}, {1, 1}, {-1, 0}}, {{1, 0}, {1, 1}, {-1, 0}}, 3},
    // B -> C
    {2, Axis::X, 1, {{0, 1}, {-1, 1}, {0, -1}}, {{0, 1}, {-1, 1}, {0, -1}}, 3},
    // C -> D
    {2, Axis::Y, 1, {{-1, 0}, {-1, -1}, {1, 0}}, {{-1, 0}, {1, 0}, {-1, -1}}, 3},
    // D -> A
    {2, Axis::X, -1, {{0, -1}, {1, -1}, {0, 1}}, {{0, -1}, {1, -1}, {0, 1}}, 3},
};

constexpr Rule kShape6[] = {
    // A (spawn) -> B
    {2, Axis::Y, -1, {{1, 0}, {1, -1}, {-1, 0}}, {{1, 0}, {1, -1}, {-1, 0}}, 3},
    // B -> C
    {2, Axis::X, 1, {{0, 1}, {1, 1}, {0, -1}}, {{0, -1}, {1, 1}, {0, 1}}, 3},
    // C -> D
    {2, Axis::Y, 1, {{-1, 0}, {-1, 1}, {1, 0}}, {{1, 0}, {-1, 0}, {-1, 1}}, 3},
    // D -> A
    {2, Axis::X, -1, {{0, -1}, {-1, -1}, {0, 1}}, {{0, 1}, {-1, -1}, {0, -1}}, 3},
};

constexpr Rule kShape7[] = {
    // vertical (spawn) -> horizontal
    {2, Axis::Y, -1, {{-1, 0}, {1, 0}, {2, 0}}, {{-1, 0}, {1, 0}, {2, 0}}, 3},
    // horizontal -> vertical
    {2, Axis::X, -1, {{0, -1}, {0, 1}, {0, 2}}, {{0, -1}, {0, 1}, {0, 2}}, 3},
};

std::span<const Rule> RulesOf(int16_t type) {
  switch (type) {
    case 1:
      return kShape1;
    case 3:
      return kShape3;
    case 4:
      return kShape4;
    case 5:
      return kShape5;
    case 6:
      return kShape6;
    case 7:
      return kShape7;
    default:
      return {};  // the square and the bomb do not turn
  }
}

bool Recognised(const Rule& rule, int x, int y) {
  if (rule.axis == Axis::X) return ActivePiece.x[rule.cell] == x + rule.offset;
  return ActivePiece.y[rule.cell] == y + rule.offset;
}

}  // namespace

void RotatePiece(int16_t type) {
  const int x = ActivePiece.x[1], y = ActivePiece.y[1];
  for (const Rule& rule : RulesOf(type)) {
    if (!Recognised(rule, x, y)) continue;
    bool free = true;
    for (int k = 0; k < rule.freeCount; ++k)
      if (IsStone(x + rule.mustBeFree[k].dx, y + rule.mustBeFree[k].dy)) free = false;
    if (!free) continue;
    for (int k = 0; k < 3; ++k) {
      ActivePiece.x[k + 2] = static_cast<int16_t>(x + rule.next[k].dx);
      ActivePiece.y[k + 2] = static_cast<int16_t>(y + rule.next[k].dy);
    }
    return;  // one turn per call: the next orientation's test may hold now
  }
}

}  // namespace board
