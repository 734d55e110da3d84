// The handlers of the layers above the board.
#include "board/hooks.h"

namespace board {

namespace {
Handler g_crush_soldier = nullptr;
Handler g_hit_helicopter = nullptr;
Handler g_game_over = nullptr;

void Run(Handler handler) {
  if (handler) handler();
}
}  // namespace

// Replaces both handlers together, so a caller changing one must pass the other again; a null
// pointer turns that hook off.
void SetArmyHandlers(Handler crush_soldier, Handler hit_helicopter) {
  g_crush_soldier = crush_soldier;
  g_hit_helicopter = hit_helicopter;
}

void CrushSoldier() {
  Run(g_crush_soldier);
}

void HitHelicopter() {
  Run(g_hit_helicopter);
}

void SetGameOverHandler(Handler handler) {
  g_game_over = handler;
}

// The handler runs inside the caller's call, so SpawnPiece resumes only after it returns.
void RunGameOver() {
  Run(g_game_over);
}

}  // namespace board
