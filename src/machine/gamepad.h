// Gamepads as the program's keys: one mapping of buttons and the left stick for every backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The buttons of a pad with the usual layout (SDL's game controllers, the browser's standard
// mapping): the d-pad, the four face buttons by their position's name on an Xbox pad, Start and
// Back (Select).
enum class PadButton { Up, Down, Left, Right, A, B, X, Y, Start, Back };
constexpr int kPadButtonCount = 10;

// Where the program is, as far as the buttons care; the program says so as it goes (the main
// menu, a game, the score box) and ReadLine marks its prompt itself.
enum class ButtonPlace {
  Elsewhere,  // setup, the pages, the intro, the title, the credits
  MainMenu,   // the main menu's cursor: nothing there ends the program
  Game,       // from the READY prompt to the end of a game
  ScoreBox,   // the game-over box and the highscore table after it
  Prompt,     // a line is being typed (the name)
};
void SetButtonPlace(ButtonPlace place);
ButtonPlace CurrentButtonPlace();

// The program's key for `button` at `place`, "" for none:
//   d-pad (and left stick)  the arrows everywhere
//   A      Up (rotate) in a game, Enter elsewhere
//   B      0 (fast drop) in a game, nothing in the main menu, Esc elsewhere but the prompt
//   X      Space (acid rain) in a game
//   Start  p (pause) in a game, Enter elsewhere
//   Back   Esc (end the game) in a game
std::string_view PadButtonKey(PadButton button, ButtonPlace place);
// The button called `name` (up, down, left, right, a, b, x, y, start, back; any case).
std::optional<PadButton> PadButtonFromName(std::string_view name);

// Backends report what a pad (a small number per connected pad, 0..kMaxPads-1) does. A press
// queues the button's key for the place the program is at now; a held direction repeats as a
// held key does. `delivered_ns` stamps the key as PushKey does (0: none). True when a key was
// queued.
constexpr int kMaxPads = 8;
bool PadButtonDown(int pad, PadButton button, uint64_t delivered_ns = 0);
void PadButtonUp(int pad, PadButton button);
// The left stick's position, each axis in -1..1 (y grows downwards): past half-way along its
// longer axis it presses that direction, back inside a third of the way it lets it go.
bool PadStick(int pad, double x, double y, uint64_t delivered_ns = 0);
// The pad was unplugged: whatever it held is let go.
void PadGone(int pad);

}  // namespace platform
