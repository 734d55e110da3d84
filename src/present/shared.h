// What every presenter and sound path of the backends shares: colour register levels as 8 bits,
// the text screen's blink period, and the samples due at an instant.
#pragma once

#include <cstdint>

namespace platform {

// A 6-bit colour register component as 8 bits (0 -> 0, 63 -> 255).
constexpr uint8_t Expand6(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Half period of the text screen's blinking characters and cursor: they show in the first half
// (phase 0) and hide in the second.
constexpr uint64_t kBlinkHalfPeriodNs = 266'666'667;
constexpr int BlinkPhase(uint64_t now_ns) {
  return static_cast<int>((now_ns / kBlinkHalfPeriodNs) & 1);
}
// When the blink phase next changes after `now_ns`.
constexpr uint64_t NextBlinkChangeNs(uint64_t now_ns) {
  return (now_ns / kBlinkHalfPeriodNs + 1) * kBlinkHalfPeriodNs;
}

// The number of whole samples at `rate_hz` in `ns` of time, without rounding drift: every sound
// path counts them the same way.
constexpr uint64_t SamplesAt(uint64_t ns, uint64_t rate_hz) {
  return ns / 1'000'000'000 * rate_hz + ns % 1'000'000'000 * rate_hz / 1'000'000'000;
}

}  // namespace platform
