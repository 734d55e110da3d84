// What the window's focus and its close button mean to the program: backends report them, the
// game acts on them at its own pace.
#pragma once

#include <string_view>

namespace platform {

// Backends report these events through the functions below. Each travels through the key
// delivery (PushKey) as a code no key has, NUL and 240..242, so that whatever watches the keys
// a backend delivers (a recording) sees the events in their place among them; PushKey then
// carries the event out instead of queueing it.
bool IsWindowEvent(std::string_view key);
void ApplyWindowEvent(std::string_view key);
bool IsCloseEvent(std::string_view key);

// ---- Away: the window lost the keyboard focus or was minimised ----
// On by default; when off, losing the focus changes nothing.
void SetPauseWhenAway(bool on);
bool PauseWhenAway();
// Backends report the focus. While the program is away a pause is pending; coming back clears
// it (a pause already running still waits for its key).
void FocusLost();
void FocusGained();
bool Away();
// The game's poll: true once per time away, at its next pass.
bool TakeAwayPause();
void ClearAwayPause();

// ---- Close requests: the window's close button ----
// While a game listens, the first close asks the game to end as Esc does; a second close, or a
// close while no game listens, ends the program at once. Termination signals never come here.
void RequestClose();
// The game listens from its start to its return to the main flow (which clears it).
void SetGameListensForClose(bool listens);
// A close is waiting for the game; blocking key waits return early while one is.
bool ClosePending();
// The game's poll: true once, for the first close.
bool TakeCloseRequest();
// The game is ending (its game-over sequence runs): from now on a close ends the program.
void CloseEndsTheProgram();

// ---- The game's pause ----
// While a game stands paused (its grey picture, waiting for a key) the backends say so where the
// picture is not, and how to go on: the window's title, the page's status line.
constexpr const char* kWindowTitle = "VORKAT";
constexpr const char* kPausedWindowTitle = "VORKAT (paused: press a key)";
constexpr const char* kPausedStatusLine = "Paused: press a key";
void SetGamePaused(bool paused);
bool GamePaused();

}  // namespace platform
