// What the program exposes to the headless bench: the running screen's name and state fields.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace platform {

// Name of the screen or loop now running ("menu", "game", ...), for the bench's `state`.
void SetScreenName(std::string_view name);
const std::string& ScreenName();

// A state provider writes its members into the state object (JsonWriter::Member, or Key and
// a value).
using StateProvider = std::function<void(JsonWriter& state)>;
void AddStateProvider(StateProvider provider);
// The state object as one JSON line: {"t":...,"mode":...,"screen":...,"random":...,
// <providers>,"keysWaiting":...}.
std::string StateJson();

}  // namespace platform
