// The headless bench backend over any pair of streams (the factory uses a script or stdin/stdout).
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "machine/backend.h"

namespace platform::bench {

// A bench that reads commands from `in` and answers on `out`; both must outlive it. The clock
// starts at `start_s` seconds since midnight.
std::unique_ptr<Backend> MakeStreamBench(std::istream& in, std::ostream& out, double start_s);

}  // namespace platform::bench
