// The bench's read-back answers: text cells, single pixels and the colour registers as JSON.
#include <algorithm>
#include <array>
#include <string>

#include "backends/headless/bench_commands.h"
#include "base/cp437.h"
#include "base/json.h"

namespace platform::bench {

namespace {

Json Rgb(const std::array<uint8_t, 3>& reg) {
  return Json::array({reg[0], reg[1], reg[2]});
}

}  // namespace

std::string ErrorJson(std::string_view message) {
  return JsonLine(Json{{"error", message}});
}

std::string TimeJson(uint64_t now_ns) {
  // The cast comes before the division, so fractions of a second survive: 1500000000 ns gives 1.5.
  return JsonLine(Json{{"t", static_cast<double>(now_ns) / 1e9}});
}

std::string ExitJson(int status) {
  return JsonLine(Json{{"exit", status}});
}

// Answers only in the 80x25 text mode; PixelJson refuses exactly that mode, so one of the two
// always reports an error.
std::string TextJson(const Screen& screen) {
  if (screen.mode != Mode::ModeText80x25) return ErrorJson("not in text mode");
  Json rows = Json::array();
  Json attrs = Json::array();
  for (int row = 0; row < Screen::kTextRows; ++row) {
    std::string text;
    Json row_attrs = Json::array();
    for (int col = 0; col < Screen::kTextCols; ++col) {
      // Cells lie row after row: with 80 columns, row 2, column 5 is cell 165.
      const auto i = static_cast<size_t>(row * Screen::kTextCols + col);
      // A character may take several UTF-8 bytes, so match a row's text to its attrs by character,
      // not by byte.
      AppendUtf8(text, Cp437ToUnicode(screen.chars[i]));
      row_attrs.push_back(screen.attrs[i]);
    }
    rows.push_back(std::move(text));
    attrs.push_back(std::move(row_attrs));
  }
  Json cursor = {
      {"row", screen.cursorRow}, {"col", screen.cursorCol}, {"visible", screen.cursorVisible}};
  return JsonLine(Json{{"rows", std::move(rows)}, {"attrs", std::move(attrs)}, {"cursor", cursor}});
}

std::string PixelJson(const Screen& screen, int x, int y) {
  if (screen.mode == Mode::ModeText80x25) return ErrorJson("not in a graphics mode");
  // Checked before indexing, since x equal to the width would read the next row's first pixel. The
  // -1 cannot be mistaken for a pixel, which is 0 to 255.
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
    return JsonLine(Json{{"attr", -1}, {"rgb", nullptr}});
  const uint8_t attr = screen.pixels[static_cast<size_t>(y * screen.width + x)];
  return JsonLine(Json{{"attr", attr}, {"rgb", Rgb(screen.palette[attr])}});
}

std::string PaletteJson(const Screen& screen) {
  Json registers = Json::array();
  // A size of -1 lists nothing, 16 lists 16 registers and 300 stops at 256.
  const int count = screen.paletteSize < 0 ? 0 : std::min(screen.paletteSize, 256);
  for (int i = 0; i < count; ++i) registers.push_back(Rgb(screen.palette[static_cast<size_t>(i)]));
  return JsonLine(Json{{"registers", std::move(registers)}});
}

}  // namespace platform::bench
