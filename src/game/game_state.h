// The running game's fields in the bench's `state` answer.
#pragma once

#include "base/json.h"

namespace game {

// Registers the game's state provider with the bench (once per run).
void AddGameStateOnce();
// Writes the game's members into the state object.
void AppendGameState(platform::JsonWriter& state);

}  // namespace game
