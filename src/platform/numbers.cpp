// The random generator and the number conventions: rounding, floor, number texts.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/input.h"

namespace platform {

namespace {
constexpr uint32_t kRandomMask = 0xFFFFFF;
uint32_t g_random_state = 327680;  // 5 * 65536
}  // namespace

float Random() {
  g_random_state = (g_random_state * 214013u + 2531011u) & kRandomMask;
  return static_cast<float>(g_random_state) / 16777216.0f;
}

void SeedRandom(double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);  // the IEEE pattern of the double
  uint32_t mixed = static_cast<uint32_t>(((bits >> 32) ^ (bits >> 48)) & 0xFFFF);
  g_random_state = (g_random_state & 0xFF) | (mixed << 8);
}

uint32_t RandomState() {
  return g_random_state;
}

void SetRandomState(uint32_t state) {
  g_random_state = state & kRandomMask;
}

int RoundEven(double x) {
  return static_cast<int>(RoundEvenLong(x));
}

long RoundEvenLong(double x) {
  double r = std::nearbyint(x);  // the default rounding mode: to nearest, ties to even
  if (!(r > -2147483648.0)) return -2147483647L - 1;
  if (!(r < 2147483647.0)) return 2147483647L;
  return static_cast<long>(r);
}

int Floor(double x) {
  return static_cast<int>(std::floor(x));
}

std::string NumberText(long n) {
  std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
  return (n < 0 ? "-" : " ") + digits;
}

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

namespace {

// The digits d1 d2 ... dn and exponent E of `value` = d1.d2...dn x 10^E, with the fewest digits
// that read back (as a double, or as a float when `as_float`).
void ShortestDigits(double value, bool as_float, std::string& digits, int& exponent) {
  char text[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
    const bool exact = as_float ? std::strtof(text, nullptr) == static_cast<float>(value)
                                : std::strtod(text, nullptr) == value;
    if (exact) break;
  }
  digits.clear();
  const char* p = text;
  if (*p == '-') ++p;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string Shortest(double value, bool as_float) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  std::string digits;
  int exponent = 0;
  ShortestDigits(value, as_float, digits, exponent);
  const std::string sign = std::signbit(value) ? "-" : "";
  const int n = static_cast<int>(digits.size());
  std::string plain;
  if (exponent >= n - 1) {
    // No fraction: of the whole numbers that read back, the one nearest the value (its exact
    // digits where it has them, 243156516864 rather than 243156520000).
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
    plain = whole;
  } else if (exponent >= 0) {
    plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<size_t>(exponent + 1));
  } else {
    plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  const std::string scientific =
      digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + exp_text;
  return sign + (scientific.size() < plain.size() ? scientific : plain);
}

}  // namespace

std::string ShortestText(double value) {
  return Shortest(value, false);
}

std::string ShortestText(float value) {
  return Shortest(static_cast<double>(value), true);
}

}  // namespace platform
