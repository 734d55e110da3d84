// The running game's fields in the bench's `state` answer.
#pragma once

#include <string>

namespace game {

// Registers the game's state provider with the bench (once per run).
void AddGameStateOnce();
// The game's members of the state object, appended to `out`.
void AppendGameState(std::string& out);

}  // namespace game
