// The shortest decimal text of a double or a float that reads back exactly.
#pragma once

#include <string>

namespace platform {

// The shortest decimal text that reads back as exactly `value`, in plain or scientific form,
// whichever is shorter (plain on a tie): what std::to_chars gives without a format, written
// here for C++ libraries that lack its floating-point forms. Not for infinities or NaN.
std::string ShortestText(double value);
std::string ShortestText(float value);

}  // namespace platform
