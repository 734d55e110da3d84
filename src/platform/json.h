// JSON values for the bench (nlohmann's ordered objects) and the one way they are written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace platform {

// Objects keep their members in the order they were added.
using Json = nlohmann::ordered_json;

// `value` on one line: strings as UTF-8 with every invalid byte replaced by U+FFFD, numbers with
// a fraction in the shortest decimal that reads back as the same double ("0.1", "1.25"; a
// whole number without a fraction: "2"), non-finite numbers as null.
std::string JsonLine(const Json& value);

// A single-precision value as the number its shortest text names (0.325, not 0.324999988).
Json FloatNumber(float value);

// `text` cut to at most `max_bytes` (never inside a UTF-8 sequence), with "..." when it was
// longer: for echoing input in an answer.
std::string EchoPrefix(std::string_view text, size_t max_bytes = 64);

}  // namespace platform
