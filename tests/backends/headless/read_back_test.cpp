// The read-back answers: text cells, pixels and registers.
#include <gtest/gtest.h>

#include <memory>

#include "backends/headless/bench_commands.h"

namespace {

using platform::Mode;
using platform::Screen;
using namespace platform::bench;

// Times go in as whole nanoseconds and come out as seconds without trailing zeros. Error texts
// escape the quote and the backslash, while other UTF-8 characters pass unchanged.
TEST(Json, TimeExitAndErrors) {
  EXPECT_EQ(TimeJson(0), "{\"t\":0}");
  EXPECT_EQ(TimeJson(1'500'000'000), "{\"t\":1.5}");
  EXPECT_EQ(TimeJson(100'000'000), "{\"t\":0.1}");
  EXPECT_EQ(TimeJson(12'345'678'901), "{\"t\":12.345678901}");
  EXPECT_EQ(TimeJson(854'985'465), "{\"t\":0.854985465}");  // the shortest text, not 17 digits
  EXPECT_EQ(ExitJson(3), "{\"exit\":3}");
  EXPECT_EQ(ErrorJson("no"), "{\"error\":\"no\"}");
  EXPECT_EQ(ErrorJson("a\"b\\c ░"), "{\"error\":\"a\\\"b\\\\c ░\"}");
}

// Each test gets a new fixture and so a new Screen in the text mode; a test for graphics must
// switch the mode itself.
class ReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<Screen>();
    screen_->mode = Mode::ModeText80x25;
    screen_->chars.fill(' ');
    screen_->attrs.fill(0x07);
  }
  // Row and column count from 1, so (2, 78) is index 157. Nothing stops at column 80: further
  // codes would run on into the next row.
  void Put(int row, int col, std::initializer_list<uint8_t> codes, uint8_t attr = 0x07) {
    size_t i = static_cast<size_t>((row - 1) * 80 + col - 1);
    for (uint8_t c : codes) {
      screen_->chars[i] = c;
      screen_->attrs[i++] = attr;
    }
  }
  std::unique_ptr<Screen> screen_;
};

TEST_F(ReadBack, TextRowsAttributesAndCursor) {
  Put(1, 1, {218, 196, 191});
  Put(2, 78, {223, 220, 219}, 0x1e);
  // Code 0 reads back as a space, and the control codes 1 and 127 as their picture characters.
  Put(3, 1, {0, 1, 127, 177, 201, 205, 'x'});
  screen_->cursorRow = 4;
  screen_->cursorCol = 9;
  screen_->cursorVisible = true;
  const std::string json = TextJson(*screen_);
  const std::string blanks(80, ' ');
  const std::string head = "{\"rows\":[\"┌─┐" + blanks.substr(3) + "\",\"" + blanks.substr(3) +
                           "▀▄█\",\" ☺⌂▒╔═x" + blanks.substr(7) + "\",\"";
  // Searching backwards from position 0 can match only there, so this tests how the text starts.
  EXPECT_EQ(json.rfind(head, 0), 0u) << json;
  // Row 2's attributes: 77 times 7, then three cells yellow on blue.
  std::string row2 = "[";
  for (int i = 0; i < 80; ++i) row2 += (i ? "," : "") + std::string(i < 77 ? "7" : "30");
  row2 += "]";
  const size_t attrs = json.find("\"attrs\":[[");
  ASSERT_NE(attrs, std::string::npos);
  // The bracket before and the comma after pin the match to one whole list; attribute 0x1e is
  // written in decimal, 30.
  EXPECT_NE(json.find("]," + row2 + ",", attrs), std::string::npos);
  const std::string tail = "]],\"cursor\":{\"row\":4,\"col\":9,\"visible\":true}}";
  ASSERT_GT(json.size(), tail.size());
  EXPECT_EQ(json.substr(json.size() - tail.size()), tail);
  // 25 rows and 25 attribute lists of 80 numbers.
  size_t commas = 0;
  for (size_t i = attrs; i < json.size(); ++i) commas += json[i] == ',';
  // That is 79 commas within each list, 24 between the lists and 3 around the cursor's fields,
  // 2002 in all. Counting starts at the attributes to leave out the rows.
  EXPECT_EQ(commas, 25 * 79 + 24 + 3);
}

TEST_F(ReadBack, TextOutsideTheTextModeIsAnError) {
  screen_->mode = Mode::Mode640x480;
  EXPECT_EQ(TextJson(*screen_), "{\"error\":\"not in text mode\"}");
}

TEST_F(ReadBack, PixelsAndRegisters) {
  screen_->mode = Mode::Mode640x480;
  screen_->width = 640;
  screen_->height = 480;
  screen_->pixels[479 * 640 + 639] = 4;
  screen_->palette[4] = {42, 0, 1};
  // Registers read back as their raw six-bit values: 42 stays 42 and is not expanded to 170 as in
  // a rendered picture.
  EXPECT_EQ(PixelJson(*screen_, 639, 479), "{\"attr\":4,\"rgb\":[42,0,1]}");
  EXPECT_EQ(PixelJson(*screen_, 0, 0), "{\"attr\":0,\"rgb\":[0,0,0]}");
  // One point just past each edge of the picture; they get an answer with attribute -1, not an
  // error.
  for (auto [x, y] : {std::pair{-1, 5}, {640, 0}, {0, 480}, {5, -1}})
    EXPECT_EQ(PixelJson(*screen_, x, y), "{\"attr\":-1,\"rgb\":null}");
  screen_->paletteSize = 16;
  const std::string palette = PaletteJson(*screen_);
  EXPECT_EQ(palette.rfind("{\"registers\":[[0,0,0],[0,0,0],[0,0,0],[0,0,0],[42,0,1],", 0), 0u);
  screen_->paletteSize = 256;
  size_t entries = 0;
  for (char c : PaletteJson(*screen_)) entries += c == '[';
  // One bracket opens each of the 256 registers and one more the list around them.
  EXPECT_EQ(entries, 257u);
}

// The mode decides before the position does: the answer is an error, not the -1 of a point outside
// the picture.
TEST_F(ReadBack, PixelInTheTextModeIsAnError) {
  EXPECT_EQ(PixelJson(*screen_, 0, 0), "{\"error\":\"not in a graphics mode\"}");
}

}  // namespace
