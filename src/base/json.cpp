// Writes the bench's JSON: straight into the line, nlohmann only for the rare string to escape.
#include "base/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/shortest_text.h"

namespace platform {

namespace {

// The bytes a JSON string holds as they are.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c <= 0x7E; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

void AppendEscaped(std::string& out, std::string_view text) {
  out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void JsonWriter::Key(std::string_view name) {
  Separate();
  AppendString(name);
  out_ += ':';
  needs_comma_ = false;
}

void JsonWriter::Value(bool flag) {
  Separate();
  out_ += flag ? "true" : "false";
}

// nlohmann writes doubles that need many digits with up to 17 (0.8549854649999999 for
// 0.854985465); the shortest text that reads back exactly is both exact and what a reader of
// a script expects.
void JsonWriter::Value(double number) {
  Separate();
  if (std::isfinite(number))
    out_ += ShortestText(number);
  else
    out_ += "null";
}

void JsonWriter::Value(std::string_view text) {
  Separate();
  AppendString(text);
}

void JsonWriter::Value(std::nullptr_t) {
  Separate();
  out_ += "null";
}

void JsonWriter::Value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      BeginObject();
      for (auto it = value.begin(); it != value.end(); ++it) {
        Key(it.key());
        Value(it.value());
      }
      EndObject();
      return;
    case Json::value_t::array:
      BeginArray();
      for (const Json& item : value) Value(item);
      EndArray();
      return;
    case Json::value_t::number_float:
      Value(value.get<double>());
      return;
    case Json::value_t::number_integer:
      Value(value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      Value(value.get<uint64_t>());
      return;
    case Json::value_t::boolean:
      Value(value.get<bool>());
      return;
    case Json::value_t::string:
      Value(value.get_ref<const std::string&>());
      return;
    case Json::value_t::null:
      Value(nullptr);
      return;
    default:  // binary values, which the bench never holds
      Separate();
      out_ += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

void JsonWriter::AppendInteger(int64_t number) {
  if (number >= 0 && number <= 9) {  // most cells of the grids
    out_ += static_cast<char>('0' + number);
    return;
  }
  char text[24];
  out_.append(text, std::to_chars(text, text + sizeof text, number).ptr);
}

void JsonWriter::AppendInteger(uint64_t number) {
  char text[24];
  out_.append(text, std::to_chars(text, text + sizeof text, number).ptr);
}

void JsonWriter::AppendString(std::string_view text) {
  // Printable ASCII other than the quote and the backslash stands as it is; anything else goes
  // through nlohmann, which escapes control characters and replaces invalid UTF-8.
  for (char c : text) {
    if (!kPlain[static_cast<unsigned char>(c)]) {
      AppendEscaped(out_, text);
      return;
    }
  }
  out_ += '"';
  out_ += text;
  out_ += '"';
}

std::string JsonLine(const Json& value) {
  std::string out;
  JsonWriter(out).Value(value);
  return out;
}

double FloatNumber(float value) {
  if (!std::isfinite(value)) return value;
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
