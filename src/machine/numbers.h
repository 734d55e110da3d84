// The number conventions: rounding to even, floor, integer texts and text values.
#pragma once

#include <string>
#include <string_view>

namespace platform {

int RoundEven(double x);  // to nearest, ties to even
long RoundEvenLong(double x);
int Floor(double x);
std::string NumberText(long n);  // " 12", "-3"
double TextValue(std::string_view text);

}  // namespace platform
