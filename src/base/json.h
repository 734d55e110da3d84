// JSON for the bench: a writer that appends values straight to a line, nlohmann values for the
// rest, and the one set of rules both are written by.
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// Objects keep their members in the order they were added.
using Json = nlohmann::ordered_json;

// Writes one JSON value into `out` piece by piece, with no value built first. The rules:
// strings as UTF-8 with every invalid byte replaced by U+FFFD, numbers with a fraction in the
// shortest decimal that reads back as the same double ("0.1", "1.25"; a whole number without a
// fraction: "2"), non-finite numbers as null. The caller nests Begin and End calls correctly;
// each member's Key comes just before its value.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view name);

  template <std::integral T>
  requires(!std::same_as<T, bool>) void Value(T number) {
    Separate();
    AppendInteger(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(number));
  }
  void Value(bool flag);
  void Value(double number);
  void Value(std::string_view text);
  void Value(const char* text) { Value(std::string_view(text)); }
  void Value(const std::string& text) { Value(std::string_view(text)); }
  void Value(std::nullptr_t);
  void Value(const Json& value);
  // A value this writer's rules wrote before (kept to be written again), as it is.
  void Prewritten(std::string_view json) {
    Separate();
    out_ += json;
  }

  template <typename T>
  void Member(std::string_view name, const T& value) {
    Key(name);
    Value(value);
  }

 private:
  void Separate() {
    if (needs_comma_) out_ += ',';
    needs_comma_ = true;
  }
  void Open(char bracket) {
    Separate();
    out_ += bracket;
    needs_comma_ = false;
  }
  void Close(char bracket) {
    out_ += bracket;
    needs_comma_ = true;
  }
  void AppendInteger(int64_t number);
  void AppendInteger(uint64_t number);
  void AppendString(std::string_view text);

  std::string& out_;
  bool needs_comma_ = false;  // a value was written at this level: the next one needs a comma
};

// `value` on one line, by JsonWriter's rules.
std::string JsonLine(const Json& value);

// A single-precision value as the double its shortest text names (0.325, not 0.324999988);
// non-finite values stay as they are (and are written as null).
double FloatNumber(float value);

// `text` cut to at most `max_bytes` (never inside a UTF-8 sequence), with "..." when it was
// longer: for echoing input in an answer.
std::string EchoPrefix(std::string_view text, size_t max_bytes = 64);

}  // namespace platform
