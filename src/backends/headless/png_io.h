// PNG files of RGB pictures (the bench's screenshots), written and read back with libpng.
#pragma once

#include <string>

#include "present/render_rgb.h"

namespace platform::bench {

// Writes an 8-bit RGB PNG through a temporary file beside `path` (see ReplaceFile); false, with
// `path` as it was and the cause in `error`, when it cannot be written.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);

// Reads any PNG as 8-bit RGB (alpha dropped); false when the file is missing or not a PNG.
bool ReadPng(const std::string& path, RgbImage& image);

}  // namespace platform::bench
