// The screen name and state fields the program exposes to the headless bench.
#include "platform/bench_state.h"

#include <cstdio>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"
#include "platform/input.h"

namespace platform {

namespace {

std::string g_screen_name = "start";

std::vector<StateProvider>& Providers() {
  static std::vector<StateProvider> providers;
  return providers;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Mode640x480:
      return "640x480";
    case Mode::Mode320x200:
      return "320x200";
    case Mode::ModeText80x25:
      return "text";
    case Mode::None:
      break;
  }
  return "none";
}

}  // namespace

void SetScreenName(std::string_view name) {
  g_screen_name = name;
}

const std::string& ScreenName() {
  return g_screen_name;
}

void AddStateProvider(StateProvider provider) {
  Providers().push_back(std::move(provider));
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {  // keep the output plain ASCII
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

void JsonMember(std::string& out, std::string_view name, std::string_view raw_value) {
  if (!out.empty() && out.back() != '{') out += ",";
  out += JsonString(name);
  out += ":";
  out += raw_value;
}

void JsonMember(std::string& out, std::string_view name, long value) {
  JsonMember(out, name, std::to_string(value));
}

std::string StateJson() {
  std::string out = "{";
  char t[32];
  std::snprintf(t, sizeof t, "%.6f", ElapsedSeconds());
  JsonMember(out, "t", t);
  JsonMember(out, "mode", JsonString(ModeName(CurrentMode())));
  JsonMember(out, "screen", JsonString(g_screen_name));
  JsonMember(out, "random", static_cast<long>(RandomState()));
  for (const StateProvider& provider : Providers()) {
    std::string fields;
    provider(fields);
    if (fields.empty()) continue;
    if (out.back() != '{') out += ",";
    out += fields;
  }
  out += "}";
  return out;
}

}  // namespace platform
