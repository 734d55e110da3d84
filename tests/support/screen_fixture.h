// Helpers for the screen tests: a backend that watches each wait, a scratch working directory,
// and read-back of text cells in the text and graphics modes.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "base/font.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/error_policy.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "machine/system.h"
#include "support/fake_backend.h"

namespace screen_support {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1000 * kMs;

// Calls `on_key_wait` whenever the program goes to sleep waiting for a key with none queued:
// the moment the screen shows what the player sees before the next key.
class WatchingBackend : public testing_support::FakeBackend {
 public:
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    if (wake_on_key && platform::QueuedKeys() == 0 && on_key_wait) on_key_wait();
    FakeBackend::Wait(deadline_ns, wake_on_key);
  }
  // Schedules the keys one after another, `gap_ns` apart, starting `gap_ns` after the last one.
  void Keys(std::initializer_list<std::string> keys, uint64_t gap_ns = 100 * kMs) {
    for (const std::string& key : keys) {
      last_key_ns_ += gap_ns;
      ScheduleKey(last_key_ns_, key);
    }
  }
  void Text(std::string_view text, uint64_t gap_ns = 100 * kMs) {
    for (char c : text) Keys({std::string(1, c)}, gap_ns);
  }
  std::function<void()> on_key_wait;
  uint64_t last_key_ns_ = 0;
};

inline int g_failures = 0;

// A fresh backend, and failures counted instead of ending the test (the machine is reset before
// every test).
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    g_failures = 0;
    // Counted; once the highscore screen installed the error handler, also handed to it.
    platform::SetFailureSink([](std::string_view operation, std::string_view reason) {
      ++g_failures;
      if (platform::ErrorHandlerInstalled()) platform::ErrorPolicy(operation, reason);
    });
  }
  WatchingBackend backend_;
};

// A temporary directory that is the working directory while it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorkat-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- Text mode ----

inline std::string TextAt(int row, int col, int length) {
  const platform::Screen& s = platform::GetScreen();
  std::string out;
  for (int c = col; c < col + length; ++c)
    out.push_back(static_cast<char>(s.chars[static_cast<size_t>((row - 1) * 80 + c - 1)]));
  return out;
}

inline int AttrAt(int row, int col) {
  return platform::GetScreen().attrs[static_cast<size_t>((row - 1) * 80 + col - 1)];
}

// ---- Graphics mode (8 x 16 cells) ----

// The character whose glyph the pixels of `colour` in the cell draw, '?' when none fits.
inline char CellText(int row, int col, int colour) {
  const platform::Screen& s = platform::GetScreen();
  std::array<uint8_t, 16> bits{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int px = 8 * (col - 1) + x, py = 16 * (row - 1) + y;
      if (s.pixels[static_cast<size_t>(py * s.width + px)] == colour)
        bits[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
    }
  }
  for (int c = 32; c < 127; ++c) {
    bool same = true;
    for (int y = 0; y < 16 && same; ++y)
      same = platform::kFont8x16[c][y] == bits[static_cast<size_t>(y)];
    if (same) return static_cast<char>(c);
  }
  return '?';
}

inline std::string GraphicsText(int row, int col, int length, int colour) {
  std::string out;
  for (int c = col; c < col + length; ++c) out.push_back(CellText(row, c, colour));
  return out;
}

inline int Pixel(int x, int y) {
  const platform::Screen& s = platform::GetScreen();
  return s.pixels[static_cast<size_t>(y * s.width + x)];
}

// Pixels of `colour` within the rectangle (inclusive).
inline int CountColour(int x0, int y0, int x1, int y1, int colour) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += Pixel(x, y) == colour;
  return n;
}

}  // namespace screen_support
