// Gamepad buttons and the left stick turned into the program's keys, held directions repeating.
#include "machine/gamepad.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "machine/key_repeat.h"
#include "machine/keys.h"
#include "machine/private/reset_parts.h"

namespace platform {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUp = "\0H"sv, kDown = "\0P"sv, kLeft = "\0K"sv, kRight = "\0M"sv;
constexpr std::string_view kEnter = "\r", kEsc = "\x1b", kNone = "";

ButtonPlace g_place = ButtonPlace::Elsewhere;

// Holder ids of the key repeat, apart from every keyboard's: one per pad and button, and one
// per pad and stick direction.
constexpr int kHolderBase = 1 << 24;
int ButtonHolder(int pad, PadButton button) {
  return kHolderBase + pad * 64 + static_cast<int>(button);
}
int StickHolder(int pad, PadButton direction) {
  return kHolderBase + pad * 64 + 32 + static_cast<int>(direction);
}

bool IsDirection(PadButton button) {
  return button == PadButton::Up || button == PadButton::Down || button == PadButton::Left ||
         button == PadButton::Right;
}

bool ValidPad(int pad) {
  return pad >= 0 && pad < kMaxPads;
}

// The direction each pad's stick presses now; Y stands for none.
constexpr PadButton kNoDirection = PadButton::Y;
std::array<PadButton, kMaxPads> g_stick = [] {
  std::array<PadButton, kMaxPads> none{};
  none.fill(kNoDirection);
  return none;
}();

constexpr double kStickPress = 0.5;
constexpr double kStickRelease = 1.0 / 3.0;

// Queues the key of `button` for the place the program is at; a direction is held by `holder`.
bool Press(PadButton button, int holder, uint64_t delivered_ns) {
  const std::string_view key = PadButtonKey(button, g_place);
  if (key.empty()) return false;
  if (!PushKey(key, delivered_ns)) return false;
  if (IsDirection(button)) HoldKey(holder, key);
  return true;
}

}  // namespace

void SetButtonPlace(ButtonPlace place) {
  g_place = place;
}

ButtonPlace CurrentButtonPlace() {
  return g_place;
}

std::string_view PadButtonKey(PadButton button, ButtonPlace place) {
  const bool game = place == ButtonPlace::Game;
  switch (button) {
    case PadButton::Up:
      return kUp;
    case PadButton::Down:
      return kDown;
    case PadButton::Left:
      return kLeft;
    case PadButton::Right:
      return kRight;
    case PadButton::A:
      return game ? kUp : kEnter;
    case PadButton::B:
      if (game) return "0";
      // Esc in the main menu would end the program, and at the prompt it does nothing.
      return place == ButtonPlace::MainMenu || place == ButtonPlace::Prompt ? kNone : kEsc;
    case PadButton::X:
      return game ? " " : kNone;
    case PadButton::Start:
      return game ? "p" : kEnter;
    case PadButton::Back:
      return game ? kEsc : kNone;
    case PadButton::Y:
      return kNone;
  }
  return kNone;
}

std::optional<PadButton> PadButtonFromName(std::string_view name) {
  static constexpr std::array<std::string_view, kPadButtonCount> kNames = {
      "up", "down", "left", "right", "a", "b", "x", "y", "start", "back"};
  if (name.size() > 5) return std::nullopt;
  std::array<char, 5> lower{};
  for (size_t i = 0; i < name.size(); ++i)
    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  const std::string_view wanted(lower.data(), name.size());
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == wanted) return static_cast<PadButton>(i);
  return std::nullopt;
}

bool PadButtonDown(int pad, PadButton button, uint64_t delivered_ns) {
  if (!ValidPad(pad)) return false;
  return Press(button, ButtonHolder(pad, button), delivered_ns);
}

void PadButtonUp(int pad, PadButton button) {
  if (ValidPad(pad)) ReleaseKey(ButtonHolder(pad, button));
}

bool PadStick(int pad, double x, double y, uint64_t delivered_ns) {
  if (!ValidPad(pad)) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) x = y = 0;
  PadButton& current = g_stick[static_cast<size_t>(pad)];
  const double ax = std::fabs(x), ay = std::fabs(y);
  PadButton next = current;
  if (std::max(ax, ay) >= kStickPress) {
    next = ax >= ay ? (x < 0 ? PadButton::Left : PadButton::Right)
                    : (y < 0 ? PadButton::Up : PadButton::Down);
  } else if (current != kNoDirection) {
    // Between the two thresholds a pressed direction stays pressed while the stick still leans
    // that way.
    const bool horizontal = current == PadButton::Left || current == PadButton::Right;
    const double along = horizontal ? x : y;
    const bool negative = current == PadButton::Left || current == PadButton::Up;
    if ((negative ? -along : along) < kStickRelease) next = kNoDirection;
  }
  if (next == current) return false;
  if (current != kNoDirection) ReleaseKey(StickHolder(pad, current));
  current = next;
  return next != kNoDirection && Press(next, StickHolder(pad, next), delivered_ns);
}

void PadGone(int pad) {
  if (!ValidPad(pad)) return;
  for (int b = 0; b < kPadButtonCount; ++b) {
    ReleaseKey(ButtonHolder(pad, static_cast<PadButton>(b)));
    ReleaseKey(StickHolder(pad, static_cast<PadButton>(b)));
  }
  g_stick[static_cast<size_t>(pad)] = kNoDirection;
}

void ResetGamepads() {
  g_place = ButtonPlace::Elsewhere;
  g_stick.fill(kNoDirection);
}

}  // namespace platform
