// Fuzzes ReadLine fed as keys: the line it returns is the one a simple model of the editor gives.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "machine/backend.h"
#include "machine/display.h"
#include "machine/keys.h"

namespace {

// Delivers the input as keys, one per wait (byte 0xE0 makes the next byte an extended key);
// after the input an Enter, and once more an Enter should that line be refused.
class KeyFeeder final : public platform::Backend {
 public:
  void Start(std::string_view keys) {
    keys_ = keys;
    pos_ = 0;
    enters_ = 0;
  }
  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return 0; }
  void Wait(uint64_t, bool) override {
    now_ns_ += 1'000'000;
    if (pos_ < keys_.size()) {
      const auto c = static_cast<unsigned char>(keys_[pos_++]);
      if (c == 0xE0 && pos_ < keys_.size()) {
        platform::PushExtended(static_cast<unsigned char>(keys_[pos_++]));
      } else {
        platform::PushChar(static_cast<char>(c));
      }
      return;
    }
    if (++enters_ > 2) std::abort();  // the empty line after the input is always accepted
    platform::PushChar('\r');
  }
  bool OpenAudio(platform::AudioSource*) override { return false; }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}

 private:
  std::string_view keys_;
  size_t pos_ = 0;
  int enters_ = 0;
  uint64_t now_ns_ = 0;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value of a typed line, or nullopt when it is refused.
std::optional<std::string> Value(const std::string& typed) {
  size_t a = 0, b = typed.size();
  while (a < b && IsBlank(typed[a])) ++a;
  while (b > a && IsBlank(typed[b - 1])) --b;
  const std::string s = typed.substr(a, b - a);
  if (!s.empty() && s[0] == '"') {
    const size_t close = s.find('"', 1);
    if (close == std::string::npos) return s.substr(1);
    for (size_t i = close + 1; i < s.size(); ++i)
      if (!IsBlank(s[i])) return std::nullopt;
    return s.substr(1, close - 1);
  }
  if (s.find(',') != std::string::npos) return std::nullopt;
  return s;
}

// The model: the lines typed in turn; the first accepted one is the result.
std::string Expected(std::string_view keys) {
  std::string typed;
  for (size_t i = 0; i <= keys.size(); ++i) {
    char c = '\r';
    if (i < keys.size()) {
      c = keys[i];
      if (static_cast<unsigned char>(c) == 0xE0 && i + 1 < keys.size()) {
        ++i;  // an extended key does nothing here
        continue;
      }
    }
    if (c == '\r') {
      if (auto v = Value(typed)) return *v;
      typed.clear();
    } else if (c == '\b') {
      if (!typed.empty()) typed.pop_back();
    } else if (static_cast<unsigned char>(c) >= 32 && typed.size() < 255) {
      typed.push_back(c);
    }
  }
  return "";  // the Enter after a refused last line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyFeeder feeder;
  static bool ready = false;
  if (!ready) {
    ready = true;
    platform::SetBackend(&feeder);
  }
  const std::string_view keys(reinterpret_cast<const char*>(data), size);
  platform::ClearKeys();
  platform::SetMode(size % 2 ? platform::Mode::ModeText80x25 : platform::Mode::Mode640x480);
  platform::SetTextCursor(10, 30);
  feeder.Start(keys);
  const std::string line = platform::ReadLine("Name: ");
  if (line != Expected(keys)) std::abort();
  const platform::Screen& screen = platform::GetScreen();
  if (screen.cursorRow < 1 || screen.cursorCol < 1 || screen.cursorCol > 80) std::abort();
  return 0;
}
