// What the program exposes to the headless bench: the running screen's name and state fields.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace platform {

// Name of the screen or loop now running ("menu", "game", ...), for the bench's `state`.
void SetScreenName(std::string_view name);
const std::string& ScreenName();

// A state provider adds its members to the state object.
using StateProvider = std::function<void(Json& state)>;
void AddStateProvider(StateProvider provider);
// The full state object: {"t":...,"mode":...,"screen":...,"random":...,<providers>,
// "keysWaiting":...}.
Json StateObject();
// The state object as one JSON line.
std::string StateJson();

}  // namespace platform
