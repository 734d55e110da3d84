// The shortest decimal text of a double or a float that reads back exactly.
#pragma once

#include <string>

namespace platform {

// The shortest decimal text that reads back as exactly `value`, in plain or scientific form,
// whichever is shorter (plain on a tie): what std::to_chars gives without a format. It is
// std::to_chars where the C++ library has its floating-point forms, and OwnShortestText where it
// lacks them. Not for infinities or NaN.
std::string ShortestText(double value);
std::string ShortestText(float value);

// The same, written here for C++ libraries without std::to_chars for floating point. Built
// everywhere, so that its test can compare it with std::to_chars where the library has it.
std::string OwnShortestText(double value);
std::string OwnShortestText(float value);

}  // namespace platform
