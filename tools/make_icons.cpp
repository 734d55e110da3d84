// Build step: draws the program's icon from its own cells (a falling piece over stones, the
// soldier on them) and writes it as PNGs of the desktop's icon sizes and as the window's icon.
//
// usage: make_icons OUT_DIR WINDOW_ICON_CPP
//   OUT_DIR/<N>x<N>.png for every size, and WINDOW_ICON_CPP holding the 64x64 RGBA picture.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/army.h"
#include "board/cell_renderer.h"
#include "board/playfield.h"
#include "data/builtin_data.h"
#include "data/images.h"
#include "machine/backend.h"
#include "machine/display.h"
#include "present/render_rgb.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;

// Nothing here waits; the display only needs a backend to exist.
class StillBackend : public platform::Backend {
 public:
  uint64_t NowNs() override { return 0; }
  double StartSecondsSinceMidnight() override { return 43200.0; }
  void Wait(uint64_t, bool) override {}
  bool OpenAudio(platform::AudioSource*) override { return false; }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}
};

// The picture: four by four well cells, columns 1..4 and rows 20..23 of the well.
//   a magenta T falling, the soldier standing on a row of stones.
constexpr int kFirstColumn = 1, kFirstRow = 20, kCells = 4;
constexpr int16_t kPicture[kCells][kCells] = {
    {0, 5, 0, 0},
    {5, 5, 5, 0},
    {0, 0, board::cell::kSoldier, 0},
    {2, 3, 3, 1},
};

struct Rgba {
  int size = 0;
  std::vector<uint8_t> pixels;  // RGBA8888, row-major
};

platform::RgbImage DrawPicture() {
  platform::SetMode(platform::Mode::Mode640x480);
  board::Soldier.column = kFirstColumn + 2;
  board::Soldier.row = kFirstRow + 2;
  board::Soldier.pose = 1;
  for (int r = 0; r < kCells; ++r)
    for (int c = 0; c < kCells; ++c)
      board::DrawCell(kFirstColumn + c, kFirstRow + r, kPicture[r][c]);
  const platform::RgbImage screen = platform::RenderRgb(platform::GetScreen());
  const int left = board::CellLeft(kFirstColumn), top = board::CellTop(kFirstRow);
  const int side = 14 * kCells;
  platform::RgbImage crop{side, side, std::vector<uint8_t>(static_cast<size_t>(side * side * 3))};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int k = 0; k < 3; ++k)
        crop.rgb[static_cast<size_t>((y * side + x) * 3 + k)] =
            screen.rgb[static_cast<size_t>(((top + y) * screen.width + left + x) * 3 + k)];
  return crop;
}

// Scales the square picture to `size`: first up by the whole factor that reaches at least the
// size (each pixel a block), then down by area, so the cells keep sharp edges at every size.
// Black becomes transparent, so the icon has no square backdrop.
Rgba Scale(const platform::RgbImage& picture, int size) {
  const int factor = (size + picture.width - 1) / picture.width;
  const int big = picture.width * factor;
  const double step = static_cast<double>(big) / size;
  Rgba out{size, std::vector<uint8_t>(static_cast<size_t>(size * size * 4))};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double sum[3] = {0, 0, 0}, cover = 0, opaque = 0;
      const double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
      for (int by = static_cast<int>(y0); by < static_cast<int>(std::ceil(y1)); ++by) {
        const double h = std::min<double>(by + 1, y1) - std::max<double>(by, y0);
        for (int bx = static_cast<int>(x0); bx < static_cast<int>(std::ceil(x1)); ++bx) {
          const double w = std::min<double>(bx + 1, x1) - std::max<double>(bx, x0);
          const uint8_t* p =
              &picture.rgb[static_cast<size_t>(((by / factor) * picture.width + bx / factor) * 3)];
          cover += w * h;
          if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
          opaque += w * h;
          for (int k = 0; k < 3; ++k) sum[k] += w * h * p[k];
        }
      }
      uint8_t* q = &out.pixels[static_cast<size_t>((y * size + x) * 4)];
      for (int k = 0; k < 3; ++k)
        q[k] = static_cast<uint8_t>(opaque > 0 ? std::lround(sum[k] / opaque) : 0);
      q[3] = static_cast<uint8_t>(std::lround(255.0 * opaque / cover));
    }
  }
  return out;
}

// An icon needs its alpha channel, which the bench's RGB screenshots do not have.
bool WriteRgbaPng(const std::string& path, const Rgba& icon) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(icon.size);
  image.height = static_cast<png_uint_32>(icon.size);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, icon.pixels.data(), 0, nullptr) != 0;
}

bool WriteWindowIcon(const std::string& path, const Rgba& icon) {
  std::ofstream out(path);
  out << "// The window's icon, drawn at build time by tools/make_icons.\n"
         "#include <cstdint>\n\n"
         "extern const int kWindowIconSize = "
      << icon.size << ";\nextern const uint8_t kWindowIconRgba[] = {";
  for (size_t i = 0; i < icon.pixels.size(); ++i)
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(icon.pixels[i]) << ",";
  out << "\n};\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR WINDOW_ICON_CPP\n");
    return 2;
  }
  StillBackend backend;
  platform::SetBackend(&backend);
  data::RestoreData();
  data::LoadImageTables();
  const platform::RgbImage picture = DrawPicture();
  const std::string dir = argv[1];
  for (int size : kSizes) {
    const std::string path = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    if (!WriteRgbaPng(path, Scale(picture, size))) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (!WriteWindowIcon(argv[2], Scale(picture, kWindowIconSize))) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
