// The bench's JSON lines: valid UTF-8 whatever the bytes, the members in order, short numbers.
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

// The writer puts out what JsonLine writes for the same value built with nlohmann.
TEST(JsonWriter, WritesWhatJsonLineWritesForTheSameValue) {
  std::string out;
  platform::JsonWriter w(out);
  w.BeginObject();
  w.Member("i", int16_t{-7});
  w.Member("u", uint32_t{4000000000u});
  w.Member("b", true);
  w.Member("c", "text");  // a C string stays a string, never a boolean
  w.Member("d", 0.854985465);
  w.Member("f", platform::FloatNumber(0.325f));
  w.Member("n", std::nan(""));
  w.Member("s", std::string("a\xff\"\n"));
  w.Key("k\x01");
  w.Value(nullptr);
  w.Key("nested");
  w.BeginArray();
  w.BeginArray();
  w.EndArray();
  w.BeginObject();
  w.EndObject();
  w.Value(Json{{"x", 1}, {"y", Json::array({2, 3})}});
  w.Prewritten("[4,5]");
  w.Value(6);
  w.EndArray();
  w.EndObject();

  Json value = Json::object();
  value["i"] = -7;
  value["u"] = 4000000000u;
  value["b"] = true;
  value["c"] = "text";
  value["d"] = 0.854985465;
  value["f"] = platform::FloatNumber(0.325f);
  value["n"] = std::nan("");
  value["s"] = "a\xff\"\n";
  value["k\x01"] = nullptr;
  value["nested"] = Json::array(
      {Json::array(), Json::object(), {{"x", 1}, {"y", Json::array({2, 3})}}, {4, 5}, 6});
  EXPECT_EQ(out, JsonLine(value));
  EXPECT_EQ(out,
            "{\"i\":-7,\"u\":4000000000,\"b\":true,\"c\":\"text\",\"d\":0.854985465,"
            "\"f\":0.325,\"n\":null,\"s\":\"a\xef\xbf\xbd\\\"\\n\",\"k\\u0001\":null,"
            "\"nested\":[[],{},{\"x\":1,\"y\":[2,3]},[4,5],6]}");
  EXPECT_TRUE(Json::accept(out));
}

TEST(JsonLine, EchoedInputIsCutOnACharacterBoundary) {
  EXPECT_EQ(platform::EchoPrefix("short"), "short");
  EXPECT_EQ(platform::EchoPrefix(std::string(100, 'x'), 8), "xxxxxxxx...");
  // "░" is three bytes: a cut inside it backs off to its start.
  EXPECT_EQ(platform::EchoPrefix("abcdefg\xe2\x96\x91z", 9), "abcdefg...");
}

}  // namespace
