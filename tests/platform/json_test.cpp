// The bench's JSON lines: valid UTF-8 whatever the bytes, the members in order, short numbers.
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using platform::Json;
using platform::JsonLine;

TEST(JsonLine, InvalidUtf8IsReplacedAndControlCharactersEscaped) {
  struct Case {
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"\xe2\x96\x91 \xc3\xa9", "\"\xe2\x96\x91 \xc3\xa9\""},  // UTF-8 stays as it is
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},                           // a stray byte: U+FFFD
      {"\xe2\x96", "\"\xef\xbf\xbd\""},  // a cut sequence
      {"q\"b\\\n\x01", "\"q\\\"b\\\\\\n\\u0001\""},
  };
  for (const Case& c : cases) {
    const std::string line = JsonLine(Json(c.text));
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_TRUE(Json::accept(line)) << line;  // a strict reader takes it
  }
  // Member names too.
  EXPECT_EQ(JsonLine(Json{{"k\xff", 1}}), "{\"k\xef\xbf\xbd\":1}");
}

TEST(JsonLine, MembersKeepTheirOrderAndNumbersTheirShortestText) {
  Json value = Json::object();
  value["z"] = 1;
  value["a"] = -2;
  value["m"] = 0.854985465;  // 17 digits from nlohmann's own writer
  value["f"] = platform::FloatNumber(0.325f);
  value["w"] = 2.0;
  value["n"] = std::nan("");
  value["list"] = Json::array({true, nullptr, "x"});
  EXPECT_EQ(JsonLine(value),
            "{\"z\":1,\"a\":-2,\"m\":0.854985465,\"f\":0.325,\"w\":2,\"n\":null,"
            "\"list\":[true,null,\"x\"]}");
}

TEST(JsonLine, EchoedInputIsCutOnACharacterBoundary) {
  EXPECT_EQ(platform::EchoPrefix("short"), "short");
  EXPECT_EQ(platform::EchoPrefix(std::string(100, 'x'), 8), "xxxxxxxx...");
  // "░" is three bytes: a cut inside it backs off to its start.
  EXPECT_EQ(platform::EchoPrefix("abcdefg\xe2\x96\x91z", 9), "abcdefg...");
}

}  // namespace
