// What the program tells about itself: the running screen's name and its state fields.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class JsonWriter;  // base/json.h: a provider's source includes it

// Name of the screen or loop now running ("menu", "game", ...), for the bench's `state`.
void SetScreenName(std::string_view name);
const std::string& ScreenName();

// A state provider writes its members into the state object (JsonWriter::Member, or Key and
// a value).
using StateProvider = std::function<void(JsonWriter& state)>;
void AddStateProvider(StateProvider provider);
// The state object as one JSON line, for the bench's `state` and the browser tests' view:
// {"t":...,"mode":...,"screen":...,"random":...,<providers>,"keysWaiting":...}.
std::string StateJson();

}  // namespace platform
