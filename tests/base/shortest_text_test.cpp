// The own shortest number text is what std::to_chars writes, for doubles and for floats; so is
// ShortestText, whichever of the two it uses.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "base/shortest_text.h"

namespace {

// Holds the project's own number writer against std::to_chars, whose plain form is the shortest
// text that reads back as the same value. The reference is a template because the type matters:
// 0.1f is "0.1" as a float but needs many more digits once widened to a double. Chosen edge values
// come first, then short decimals with their neighbours, then random bit patterns. The random
// tests use fixed seeds, so a failure repeats.
template <typename T>
std::string ToChars(T value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so the length comes from result.ptr. The longest shortest
  // double takes 24 characters, well within 64.
  return std::string(text, result.ptr);
}

TEST(ShortestText, WritesWhatToCharsWritesForChosenValues) {
  // 5e-324 is the smallest subnormal double, and 9007199254740991 is 2^53 - 1, at the edge of the
  // range where every whole number is exact.
  const double doubles[] = {0.0,        -0.0,     1.0,      -3.0,          0.1,
                            1.25,       1200.0,   1e20,     1e21,          1.5e-7,
                            0.0001,     123456.0, 1e16,     9.87654321e-5, 5e-324,
                            1e308,      0.3,      43200.25, 2.0 / 3,       1e15,
                            123e18,     12.5,     0.125,    1e23,          9007199254740991.0,
                            1234.567891};
  for (double d : doubles) {
    EXPECT_EQ(platform::OwnShortestText(d), ToChars(d)) << d;
    EXPECT_EQ(platform::ShortestText(d), ToChars(d)) << d;
  }
  const float floats[] = {0.35f, 0.325f, 43202.96f, 1e-10f,    3.4e38f,    16777216.0f,
                          0.1f,  7e-45f, 2.5f,      305.2443f, 8388607.5f, 243156516864.0f};
  for (float f : floats) {
    EXPECT_EQ(platform::OwnShortestText(f), ToChars(f)) << f;
    EXPECT_EQ(platform::ShortestText(f), ToChars(f)) << f;
  }
}

// The values the bench writes most: a few decimal digits, as doubles and as floats, the
// neighbours of such values, and exact halves (where rounding to fewer digits ties).
TEST(ShortestText, WritesWhatToCharsWritesForShortDecimals) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 20000; ++i) {
    const int fraction_digits = static_cast<int>(random() % 12);
    const auto digits = static_cast<double>(random() % 1000000000u);
    // For example 1234567 with 4 fraction digits gives 123.4567.
    const double d = digits / std::pow(10.0, fraction_digits);
    const float f = static_cast<float>(d);
    // This is (2n + 1) / 128, exact in binary, with seven decimals ending in 5: n = 0 gives
    // 0.0078125.
    const double half = (static_cast<double>(random() % 100000u) + 0.5) / 64;
    // nextafter steps to the adjacent double on either side, which usually needs far more digits
    // than d itself.
    for (double v : {d, -d, std::nextafter(d, 0.0), std::nextafter(d, 1e300), half})
      ASSERT_EQ(platform::OwnShortestText(v), ToChars(v)) << v;
    for (float v :
         {f, -f, std::nextafter(f, 0.0f), std::nextafter(f, 1e30f), static_cast<float>(half)})
      ASSERT_EQ(platform::OwnShortestText(v), ToChars(v)) << v;
  }
}

TEST(ShortestText, WritesWhatToCharsWritesForRandomBitPatterns) {
  std::mt19937_64 random(20261221);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    double d = 0;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    const auto small = static_cast<uint32_t>(bits);
    float f = 0;
    std::memcpy(&f, &small, sizeof f);
    if (std::isfinite(d)) {
      ASSERT_EQ(platform::OwnShortestText(d), ToChars(d));
      ++checked;
    }
    if (std::isfinite(f)) {
      ASSERT_EQ(platform::OwnShortestText(f), ToChars(f));
    }
  }
  // About one pattern in 2048 is infinite or NaN, some 10 of 20000, so this only fails if the loop
  // skipped values it should have compared.
  EXPECT_GT(checked, 18000);
}

}  // namespace
