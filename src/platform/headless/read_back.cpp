// The bench's read-back answers: text cells, single pixels and the colour registers as JSON.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/headless/bench_commands.h"

namespace platform::bench {

namespace {

// Builds the bench's JSON answers by appending to strings, without a JSON library. Text goes
// through JsonText for quoting, while numbers are written directly. The screen queries check the
// mode first and answer with ErrorJson when it doesn't fit. Colours are written as the raw
// register values, without the Expand6 step the canvas presenter applies.
void AppendRgb(std::string& out, const std::array<uint8_t, 3>& reg) {
  out += '[';
  out += std::to_string(reg[0]);
  out += ',';
  out += std::to_string(reg[1]);
  out += ',';
  out += std::to_string(reg[2]);
  out += ']';
}

}  // namespace

// Works byte by byte: bytes from 0x80 up pass through unchanged, so UTF-8 input stays UTF-8.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string ErrorJson(std::string_view message) {
  return "{\"error\":" + JsonText(message) + "}";
}

std::string TimeJson(uint64_t now_ns) {
  char buf[40];
  const double seconds = static_cast<double>(now_ns) / 1e9;
  // to_chars writes the shortest text that reads back exactly and no terminator, so result.ptr
  // marks the end; 1500000000 ns gives 1.5.
  const auto result = std::to_chars(buf, buf + sizeof buf, seconds);
  return "{\"t\":" + std::string(buf, result.ptr) + "}";
}

std::string TextJson(const Screen& screen) {
  if (screen.mode != Mode::ModeText80x25) return ErrorJson("not in text mode");
  std::string out = "{\"rows\":[";
  for (int row = 0; row < Screen::kTextRows; ++row) {
    if (row > 0) out += ',';
    std::string text;
    for (int col = 0; col < Screen::kTextCols; ++col)
      AppendUtf8(text,
                 Cp437ToUnicode(screen.chars[static_cast<size_t>(row * Screen::kTextCols + col)]));
    // Escaping follows the conversion to UTF-8, so a quote or backslash on the screen can't end
    // the string early.
    out += JsonText(text);
  }
  out += "],\"attrs\":[";
  for (int row = 0; row < Screen::kTextRows; ++row) {
    out += row > 0 ? ",[" : "[";
    for (int col = 0; col < Screen::kTextCols; ++col) {
      if (col > 0) out += ',';
      out += std::to_string(screen.attrs[static_cast<size_t>(row * Screen::kTextCols + col)]);
    }
    out += ']';
  }
  out += "],\"cursor\":{\"row\":" + std::to_string(screen.cursorRow) +
         ",\"col\":" + std::to_string(screen.cursorCol) +
         ",\"visible\":" + (screen.cursorVisible ? "true" : "false") + "}}";
  return out;
}

std::string PixelJson(const Screen& screen, int x, int y) {
  if (screen.mode == Mode::ModeText80x25) return ErrorJson("not in a graphics mode");
  // Outside the picture is an answer, not an error; -1 can't be a real attribute, as those are 0
  // to 255.
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
    return "{\"attr\":-1,\"rgb\":null}";
  const uint8_t attr = screen.pixels[static_cast<size_t>(y * screen.width + x)];
  std::string out = "{\"attr\":" + std::to_string(attr) + ",\"rgb\":";
  AppendRgb(out, screen.palette[attr]);
  out += '}';
  return out;
}

std::string PaletteJson(const Screen& screen) {
  std::string out = "{\"registers\":[";
  // A negative size gives an empty list, and a size above 256 is cut to 256.
  const int count = screen.paletteSize < 0 ? 0 : std::min(screen.paletteSize, 256);
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    AppendRgb(out, screen.palette[static_cast<size_t>(i)]);
  }
  out += "]}";
  return out;
}

}  // namespace platform::bench
