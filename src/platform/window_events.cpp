// The window's focus and close requests.
#include "platform/window_events.h"

#include "platform/input.h"

namespace platform {

namespace {
bool g_pause_when_away = true;
bool g_away = false;
bool g_away_pause = false;
bool g_game_listens = false;
bool g_close_pending = false;
bool g_close_taken = false;
}  // namespace

void SetPauseWhenAway(bool on) {
  g_pause_when_away = on;
  // Switching off drops a pause still waiting; switching on while away raises none until the next
  // FocusLost.
  if (!on) g_away_pause = false;
}

bool PauseWhenAway() {
  return g_pause_when_away;
}

void FocusLost() {
  g_away = true;
  if (g_pause_when_away) g_away_pause = true;
}

void FocusGained() {
  g_away = false;
  g_away_pause = false;
}

bool Away() {
  return g_away;
}

// Reading clears the flag, so a pause is handed out once, while Away() keeps its value.
bool TakeAwayPause() {
  const bool pause = g_away_pause;
  g_away_pause = false;
  return pause;
}

void ClearAwayPause() {
  g_away_pause = false;
}

void RequestClose() {
  // While the game listens, a first request only waits; a second, with the first pending or taken,
  // reaches EndProgram.
  if (!g_game_listens || g_close_pending || g_close_taken) EndProgram(0);
  g_close_pending = true;
}

void SetGameListensForClose(bool listens) {
  g_game_listens = listens;
  g_close_pending = false;
  g_close_taken = false;
}

bool ClosePending() {
  return g_close_pending;
}

bool TakeCloseRequest() {
  if (!g_close_pending) return false;
  g_close_pending = false;
  g_close_taken = true;
  return true;
}

// Sets the taken mark without any request, so the next RequestClose calls EndProgram unless
// SetGameListensForClose resets it first.
void CloseEndsTheProgram() {
  g_close_pending = false;
  g_close_taken = true;
}

}  // namespace platform
