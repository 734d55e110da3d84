// The shortest decimal text of a double or a float that reads back exactly: std::to_chars where
// the library has it for floating point, an own printer for where it has not.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/shortest_text.h"

namespace platform {

namespace {

// value = d1.d2...dn x 10^exponent, with the digits d1..dn and no trailing zero (one "0" for
// zero is never asked for).
struct Digits {
  char text[24] = {};
  int count = 0;
  int exponent = 0;
};

// The digits of a whole number below 2^64, without their trailing zeros; `fraction_digits` of
// them lie after the point.
void SetDigits(uint64_t whole, int fraction_digits, Digits& out) {
  const auto end = std::to_chars(out.text, out.text + sizeof out.text, whole).ptr;
  out.count = static_cast<int>(end - out.text);
  out.exponent = out.count - 1 - fraction_digits;
  while (out.count > 1 && out.text[out.count - 1] == '0') --out.count;
}

// The fewest digits that read back, found the general way: `value` correctly rounded to 1, 2,
// ... 17 significant digits by the C library until one reads back.
void ShortestDigitsBySearch(double value, bool as_float, Digits& out) {
  char text[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, value);
    const bool exact = as_float ? std::strtof(text, nullptr) == static_cast<float>(value)
                                : std::strtod(text, nullptr) == value;
    if (exact) break;
  }
  const char* p = text;
  if (*p == '-') ++p;
  out.count = 0;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') out.text[out.count++] = *p;
  out.exponent = std::atoi(p + 1);
  while (out.count > 1 && out.text[out.count - 1] == '0') --out.count;
}

// The powers of ten that are exact doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kExactIntegersBelow = 9007199254740992.0;  // 2^53

// Whether the decimal `whole` x 10^-k (`whole` an integer below 2^53) reads back as `value`.
bool ReadsBack(double whole, int k, double value, bool as_float) {
  // Both operands are exact, so the quotient is rounded once, to the nearest, exactly as a
  // reader rounds the decimal.
  if (!as_float) return whole / kPowers[k] == value;
  // A float reader takes the decimals between the midpoints to the float's neighbours, and a
  // midpoint itself when the float's last bit is even (ties to even). The midpoints are exact
  // doubles, and so is each product below before its one rounding, which keeps its sign.
  const float f = static_cast<float>(value);
  const double below = (value + std::nextafter(f, 0.0f)) / 2;
  const double above = (value + std::nextafter(f, INFINITY)) / 2;
  const double past_below = std::fma(-below, kPowers[k], whole);
  const double short_of_above = std::fma(above, kPowers[k], -whole);
  if (past_below < 0 || short_of_above < 0) return false;
  if (past_below > 0 && short_of_above > 0) return true;
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);  // (the browser's C++ library has no std::bit_cast)
  return (bits & 1) == 0;
}

// The same digits as ShortestDigitsBySearch, found quickly for a positive value with a short
// decimal form (0.325, 1234.567891): for k = 1, 2, ... fraction digits, the integer nearest
// value x 10^k is the candidate the search tries at the same precision. Gives up (false) where
// the exact arithmetic would not hold, or on an exact tie between two candidates; the search
// then decides.
bool ShortestDigitsQuickly(double value, bool as_float, Digits& out) {
  if (value == std::floor(value)) {
    // Whole numbers below 2^53 (2^24 for a float) are exact in the type, so only their own
    // digits read back as them.
    if (value >= (as_float ? 16777216.0 : kExactIntegersBelow)) return false;
    SetDigits(static_cast<uint64_t>(value), 0, out);
    return true;
  }
  // With a fraction, no whole number reads back: k = 0 would never succeed.
  for (int k = 1; k < static_cast<int>(std::size(kPowers)); ++k) {
    const double scaled = value * kPowers[k];
    if (scaled >= kExactIntegersBelow - 1) return false;
    const double nearest = std::nearbyint(scaled);
    // value x 10^k - nearest, exact before its one rounding, says which integer is nearest.
    const double rest = std::fma(value, kPowers[k], -nearest);
    double candidate = nearest;
    if (std::fabs(rest) > 0.5) {
      candidate += rest > 0 ? 1 : -1;
    } else if (std::fabs(rest) == 0.5) {
      // Too near a tie to tell which one the search would take: if neither reads back, the
      // search fails at this precision too; otherwise let it choose.
      if (ReadsBack(nearest, k, value, as_float) ||
          ReadsBack(nearest + (rest > 0 ? 1 : -1), k, value, as_float))
        return false;
      continue;
    }
    if (ReadsBack(candidate, k, value, as_float)) {
      SetDigits(static_cast<uint64_t>(candidate), k, out);
      return true;
    }
  }
  return false;
}

void AppendDigits(std::string& out, const char* digits, int count) {
  out.append(digits, static_cast<size_t>(count));
}

std::string Shortest(double value, bool as_float) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  const double magnitude = std::fabs(value);
  Digits d;
  if (!ShortestDigitsQuickly(magnitude, as_float, d))
    ShortestDigitsBySearch(magnitude, as_float, d);
  const int n = d.count;
  const int e = d.exponent;

  std::string plain;
  if (e >= n - 1) {
    // No fraction: of the whole numbers that read back, the one nearest the value (its exact
    // digits where it has them, 243156516864 rather than 243156520000).
    if (magnitude < kExactIntegersBelow) {  // the whole number is exact
      char whole[24];
      plain.assign(
          whole, std::to_chars(whole, whole + sizeof whole, static_cast<uint64_t>(magnitude)).ptr);
    } else {
      char whole[400];
      std::snprintf(whole, sizeof whole, "%.0f", magnitude);
      plain = whole;
    }
  } else if (e >= 0) {
    AppendDigits(plain, d.text, e + 1);
    plain += '.';
    AppendDigits(plain, d.text + e + 1, n - e - 1);
  } else {
    plain = "0.";
    plain.append(static_cast<size_t>(-e - 1), '0');
    AppendDigits(plain, d.text, n);
  }

  std::string scientific(1, d.text[0]);
  if (n > 1) {
    scientific += '.';
    AppendDigits(scientific, d.text + 1, n - 1);
  }
  scientific += e < 0 ? "e-" : "e+";
  const int e_abs = std::abs(e);
  if (e_abs < 10) scientific += '0';
  scientific += std::to_string(e_abs);

  std::string text = std::signbit(value) ? "-" : "";
  text += scientific.size() < plain.size() ? scientific : plain;
  return text;
}

// Whether the C++ library writes T with std::to_chars (libraries without the floating-point
// forms have only the integer ones, which a T does not choose between).
template <typename T>
concept HasFloatToChars = requires(char* p, T value) {
  std::to_chars(p, p, value);
};

template <typename T>
std::string LibraryOrOwn(T value) {
  if constexpr (HasFloatToChars<T>) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  } else {
    return OwnShortestText(value);
  }
}

}  // namespace

std::string ShortestText(double value) {
  return LibraryOrOwn(value);
}

std::string ShortestText(float value) {
  return LibraryOrOwn(value);
}

std::string OwnShortestText(double value) {
  return Shortest(value, false);
}

std::string OwnShortestText(float value) {
  return Shortest(static_cast<double>(value), true);
}

}  // namespace platform
