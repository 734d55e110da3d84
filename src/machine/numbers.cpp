// The random generator and the number conventions: rounding, floor, integer texts, text values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/numbers.h"
#include "machine/private/reset_parts.h"
#include "machine/random.h"

namespace platform {

namespace {
// Holds a 24-bit random generator and the conversions between numbers and text. Random steps the
// one shared state, which seeding changes only in part and SetRandomState replaces. The
// conversions keep no state.
constexpr uint32_t kRandomMask = 0xFFFFFF;
constexpr uint32_t kRandomStart = 327680;  // 5 * 65536
uint32_t g_random_state = kRandomStart;
}  // namespace

float Random() {
  // Unsigned wraparound is harmless, as the mask keeps only the low 24 bits.
  g_random_state = (g_random_state * 214013u + 2531011u) & kRandomMask;
  // A float holds 24 bits exactly, so the result stays below 1.
  return static_cast<float>(g_random_state) / 16777216.0f;
}

void SeedRandom(double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);  // the IEEE pattern of the double
  uint32_t mixed = static_cast<uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF);
  // The low byte survives, so the sequence depends on the earlier state too: seeding the start
  // state with 1.0 gives 0x3FF000.
  g_random_state = (g_random_state & 0xFF) | (mixed << 8);
}

uint32_t RandomState() {
  return g_random_state;
}

void SetRandomState(uint32_t state) {
  g_random_state = state & kRandomMask;
}

void ResetRandom() {
  g_random_state = kRandomStart;
}

int RoundEven(double x) {
  return static_cast<int>(RoundEvenLong(x));
}

long RoundEvenLong(double x) {
  double r = std::nearbyint(x);  // the default rounding mode: to nearest, ties to even
  // Clamps to the 32-bit range even where long is wider; the negated test also sends NaN to the
  // minimum.
  if (!(r > -2147483648.0)) return -2147483647L - 1;
  if (!(r < 2147483647.0)) return 2147483647L;
  return static_cast<long>(r);
}

int Floor(double x) {
  return static_cast<int>(std::floor(x));
}

std::string NumberText(long n) {
  // Widened first so that the lowest 32-bit long can be negated.
  std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
  return (n < 0 ? "-" : " ") + digits;
}

// Reads the longest leading number and ignores the rest: " -3.5x" gives -3.5, "1e5" gives 1 and
// "-." gives 0.
double TextValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number.push_back(text[i++]);
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number.push_back(text[i++]);
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number.push_back(text[i++]);
      digits = true;
    }
  }
  if (!digits) return 0.0;
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace platform
