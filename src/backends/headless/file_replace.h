// Writes a bench output file whole or not at all: a temporary file beside it, then a rename.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform::bench {

// Writes through `write` into a new temporary file in the folder of `path` and renames it over
// `path` only when every byte reached the file. Returns "" on success, else the cause; the
// temporary file is then removed and `path` is as it was. A `path` that exists but is not a
// regular file (a folder, a device, a FIFO) is never replaced; a regular one keeps its mode.
std::string ReplaceFile(const std::string& path, const std::function<bool(std::FILE*)>& write);

}  // namespace platform::bench
