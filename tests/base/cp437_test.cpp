// The code page 437 table and the one UTF-8 decoder.
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using platform::AppendUtf8;
using platform::Cp437ToUnicode;
using platform::DecodeUtf8;
using platform::kNotUtf8;
using platform::UnicodeToCp437;
using platform::Utf8ToCp437;

// Checks the code page 437 table in both directions and the UTF-8 decoding under it. Characters
// from the table are turned back into UTF-8 so that they compare with readable literals. The two
// decoding paths treat bad input differently: Utf8ToCp437 refuses the whole text with nullopt,
// while DecodeUtf8 puts U+FFFD for a bad byte and goes on.
std::string Utf8(char32_t c) {
  std::string s;
  AppendUtf8(s, c);
  return s;
}

TEST(Cp437, TableShowsTheGlyphsAsUnicode) {
  struct Case {
    uint8_t code;
    const char* text;
  };
  for (const Case& c :
       {Case{0, " "}, {1, "☺"},   {2, "☻"},   {7, "•"},   {15, "☼"},  {16, "►"},
        {24, "↑"},    {31, "▼"},  {'A', "A"}, {'~', "~"}, {127, "⌂"}, {128, "Ç"},
        {155, "¢"},   {158, "₧"}, {169, "⌐"}, {176, "░"}, {177, "▒"}, {178, "▓"},
        {179, "│"},   {191, "┐"}, {192, "└"}, {196, "─"}, {201, "╔"}, {205, "═"},
        {218, "┌"},   {219, "█"}, {220, "▄"}, {223, "▀"}, {224, "α"}, {225, "ß"},
        {227, "π"},   {236, "∞"}, {249, "∙"}, {250, "·"}, {254, "■"}, {255, "\u00a0"}})
    EXPECT_EQ(Utf8(Cp437ToUnicode(c.code)), c.text) << int{c.code};
}

TEST(Cp437, EveryGlyphMapsBackToItsCode) {
  std::set<char32_t> seen;
  // Code 0 is left out because it gives a space, as code 32 does, and a character can map back to
  // one code only.
  for (int code = 1; code < 256; ++code) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    // The insert reports false for a character already seen, which would make the way back
    // ambiguous.
    EXPECT_TRUE(seen.insert(u).second) << "code " << code << " shares its character";
    EXPECT_EQ(UnicodeToCp437(u), code);
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
}

TEST(Cp437, DecodesTypedUtf8) {
  // The heart becomes byte 3: codes below 32 are glyphs here, not control characters.
  EXPECT_EQ(Utf8ToCp437("a ░é♥"), std::string("a \xb0\x82\x03"));
  EXPECT_EQ(Utf8ToCp437(""), std::string());
  EXPECT_EQ(Utf8ToCp437("\xff"), std::nullopt);      // not UTF-8
  EXPECT_EQ(Utf8ToCp437("\xe2\x96"), std::nullopt);  // cut short
  EXPECT_EQ(Utf8ToCp437("a€"), std::nullopt);        // no code page 437 code
}

TEST(Utf8, DecodesEachSequenceAndGivesOneReplacementPerBadByte) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::u32string chars;  // what decoding all of it gives
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x80b" would
  // be read as one escape.
  const Case cases[] = {
      {"ascii", "aZ~", U"aZ~"},
      {"two three and four bytes", "\xc3\xa9\xe2\x96\x91\xf0\x9f\x98\x80", U"é░😀"},
      {"a stray continuation byte",
       "a\x80"
       "b",
       U"a\ufffd"
       "b"},
      {"a lead byte without its continuation",
       "\xc3"
       "a",
       U"\ufffda"},
      {"cut short at the end", "a\xe2\x96", U"a\ufffd\ufffd"},
      {"no lead byte has these bits", "\xf8\xff", U"\ufffd\ufffd"},
      {"an overlong form of an ASCII character", "\xc1\x81", U"\ufffd\ufffd"},
      {"an overlong three-byte form", "\xe0\x80\xaf", U"\ufffd\ufffd\ufffd"},
      {"a surrogate", "\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd"},
      {"the last character there is", "\xf4\x8f\xbf\xbf", U"\U0010ffff"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    // DecodeUtf8 moves pos itself. For "a\xe2\x96" it stops at 1, 2 and 3, giving one replacement
    // for each of the two bad bytes.
    size_t pos = 0;
    while (pos < c.bytes.size()) got += DecodeUtf8(c.bytes, pos);
    EXPECT_EQ(got, c.chars) << c.name;
    EXPECT_EQ(pos, c.bytes.size()) << c.name;
  }
  EXPECT_EQ(kNotUtf8, U'\ufffd');
  // Without the overlong check the bits would give 1 * 64 + 1 = 65, the code of 'A'.
  EXPECT_EQ(Utf8ToCp437("\xc1\x81"), std::nullopt);  // an overlong 'A' is not an A
}

}  // namespace
