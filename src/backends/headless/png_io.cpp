// Writes and reads PNG pictures through libpng (its errors come back through setjmp).
#include "backends/headless/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "backends/headless/file_replace.h"

namespace platform::bench {

namespace {

// Closes the file on every path out of the libpng calls.
struct File {
  explicit File(std::FILE* f) : f_(f) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes now and reports whether every buffered byte reached the file.
  bool Close() {
    const bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }
  std::FILE* f_;
};

// Runs the libpng calls of a write; kept apart so that no object with a destructor lives in the
// frame that setjmp returns to.
bool WriteRows(std::FILE* f, const RgbImage& image, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// `rows` belongs to the caller: nothing this frame changes after setjmp is read after a longjmp.
bool ReadRows(std::FILE* f, RgbImage& image, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Whatever the file holds, deliver 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const auto width = png_get_image_width(png, info);
  const auto height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != 3 * static_cast<size_t>(width)) png_error(png, "not RGB");
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.assign(3 * static_cast<size_t>(width) * height, 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.rgb.data() + 3 * size_t{width} * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  std::string cause = "the picture is empty";
  if (image.width > 0 && image.height > 0) {
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (size_t y = 0; y < rows.size(); ++y)
      rows[y] = const_cast<png_bytep>(image.rgb.data()) + 3 * static_cast<size_t>(image.width) * y;
    cause = ReplaceFile(path, [&](std::FILE* f) { return WriteRows(f, image, rows.data()); });
  }
  if (error) *error = cause;
  return cause.empty();
}

bool ReadPng(const std::string& path, RgbImage& image) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file.f_) return false;
  unsigned char signature[8];
  if (std::fread(signature, 1, sizeof signature, file.f_) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    return false;
  std::rewind(file.f_);
  std::vector<png_bytep> rows;
  return ReadRows(file.f_, image, rows);
}

}  // namespace platform::bench
