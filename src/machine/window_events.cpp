// The window's focus and close requests.
#include "machine/window_events.h"

#include "machine/keys.h"
#include "machine/private/reset_parts.h"
#include "machine/system.h"

namespace platform {

namespace {

constexpr char kFocusLostCode = '\xf0';
constexpr char kFocusGainedCode = '\xf1';
constexpr char kCloseCode = '\xf2';

void Deliver(char code) {
  // The code follows a NUL, so the length must be passed explicitly; read as a C string, the key
  // would be empty.
  const char key[2] = {'\0', code};
  PushKey(std::string_view(key, 2));
}

bool g_pause_when_away = true;
bool g_away = false;
// Kept apart from g_away because the poll uses it up while the window may still be away.
bool g_away_pause = false;
bool g_game_listens = false;
bool g_close_pending = false;
bool g_close_taken = false;
bool g_game_paused = false;
}  // namespace

void SetGamePaused(bool paused) {
  g_game_paused = paused;
}

bool GamePaused() {
  return g_game_paused;
}

void SetPauseWhenAway(bool on) {
  g_pause_when_away = on;
  // Turning the feature off also drops a pause not yet taken; g_away still tells where the focus
  // is.
  if (!on) g_away_pause = false;
}

bool PauseWhenAway() {
  return g_pause_when_away;
}

bool IsWindowEvent(std::string_view key) {
  return key.size() == 2 && key[0] == '\0' &&
         (key[1] == kFocusLostCode || key[1] == kFocusGainedCode || key[1] == kCloseCode);
}

bool IsCloseEvent(std::string_view key) {
  return key.size() == 2 && key[0] == '\0' && key[1] == kCloseCode;
}

void ApplyWindowEvent(std::string_view key) {
  // After this check only three codes are possible, so the default branch below can stand for the
  // close code.
  if (!IsWindowEvent(key)) return;
  switch (key[1]) {
    case kFocusLostCode:
      g_away = true;
      if (g_pause_when_away) g_away_pause = true;
      break;
    case kFocusGainedCode:
      g_away = false;
      g_away_pause = false;
      break;
    default:  // the close button
      // EndProgram does not return, so only the first close while a game listens gets past this
      // line. The next one finds it pending or taken and ends the program.
      if (!g_game_listens || g_close_pending || g_close_taken) EndProgram(0);
      g_close_pending = true;
      break;
  }
}

void FocusLost() {
  Deliver(kFocusLostCode);
}

void FocusGained() {
  Deliver(kFocusGainedCode);
}

bool Away() {
  return g_away;
}

bool TakeAwayPause() {
  // Reading clears the flag, so further polls give false until the focus is lost again.
  const bool pause = g_away_pause;
  g_away_pause = false;
  return pause;
}

void ClearAwayPause() {
  g_away_pause = false;
}

void RequestClose() {
  Deliver(kCloseCode);
}

void SetGameListensForClose(bool listens) {
  g_game_listens = listens;
  // Starting or stopping to listen forgets earlier closes, so a new game gets its own first
  // request.
  g_close_pending = false;
  g_close_taken = false;
}

bool ClosePending() {
  return g_close_pending;
}

bool TakeCloseRequest() {
  if (!g_close_pending) return false;
  g_close_pending = false;
  // Marking the request as taken is what makes the following close end the program.
  g_close_taken = true;
  return true;
}

void CloseEndsTheProgram() {
  // A request still waiting is dropped, so TakeCloseRequest no longer returns it.
  g_close_pending = false;
  g_close_taken = true;
}

void ResetWindowEvents() {
  // These repeat the initial values of the flags above; keep the two in step.
  g_pause_when_away = true;
  g_away = false;
  g_away_pause = false;
  g_game_listens = false;
  g_close_pending = false;
  g_close_taken = false;
  g_game_paused = false;
}

}  // namespace platform
