// What the program exposes to the headless bench: the running screen's name and state fields.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Name of the screen or loop now running ("menu", "game", ...), for the bench's `state`.
void SetScreenName(std::string_view name);
const std::string& ScreenName();

// A state provider appends `"name":value` members (comma separated, no braces) to `out`.
using StateProvider = std::function<void(std::string& out)>;
void AddStateProvider(StateProvider provider);
// The full state object: {"t":...,"mode":...,"screen":...,<providers>}.
std::string StateJson();

// Small JSON helpers for providers.
std::string JsonString(std::string_view text);
void JsonMember(std::string& out, std::string_view name, std::string_view raw_value);
void JsonMember(std::string& out, std::string_view name, long value);

}  // namespace platform
