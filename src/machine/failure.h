// How a platform service reports a rejected or failed operation to the program's error policy.
#pragma once

#include <string_view>

namespace platform {

// Receives every failure; the program installs its error policy here at start-up.
using FailureSink = void (*)(std::string_view operation, std::string_view reason);
void SetFailureSink(FailureSink sink);
FailureSink CurrentFailureSink();

// Called by a service that rejected its arguments or failed; the service then changes nothing
// and returns false. Without a sink the failure ends the program (EndWithFailure).
void ReportFailure(std::string_view operation, std::string_view reason);

// Writes "vorkat: OPERATION failed: REASON" on standard error and ends the program with status 1
// (EndProgram). The one place a fatal failure is written.
[[noreturn]] void EndWithFailure(std::string_view operation, std::string_view reason);

}  // namespace platform
