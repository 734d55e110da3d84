// Writes the bench's JSON values: nlohmann does the strings, numbers get their shortest text.
#include "platform/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/input.h"

namespace platform {

namespace {

// nlohmann writes doubles that need many digits with up to 17 (0.8549854649999999 for
// 0.854985465); the shortest text that reads back exactly is both exact and what a reader of
// a script expects.
void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  out += ShortestText(value);
}

// Integers as nlohmann writes them, without a string of their own for each.
template <typename T>
void AppendInteger(std::string& out, T value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

void AppendString(std::string& out, const std::string& text) {
  out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Append(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendString(out, it.key());
        out += ':';
        Append(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        Append(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_float:
      AppendDouble(out, value.get<double>());
      return;
    case Json::value_t::number_integer:
      AppendInteger(out, value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      AppendInteger(out, value.get<uint64_t>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::null:
      out += "null";
      return;
    default:  // strings (and binary values, which the bench never holds)
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string JsonLine(const Json& value) {
  std::string out;
  Append(out, value);
  return out;
}

Json FloatNumber(float value) {
  if (!std::isfinite(value)) return nullptr;
  return std::strtod(ShortestText(value).c_str(), nullptr);
}

std::string EchoPrefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  size_t cut = max_bytes;
  // Back off to the start of a UTF-8 sequence (at most three continuation bytes).
  for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i)
    --cut;
  return std::string(text.substr(0, cut)) + "...";
}

}  // namespace platform
