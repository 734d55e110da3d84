// Routes service failures to the error policy the program installed.
#include "machine/failure.h"

#include <cstdio>

#include "machine/system.h"

namespace platform {

namespace {
// Null again after ResetErrorPolicy.
FailureSink g_sink = nullptr;
}

void SetFailureSink(FailureSink sink) {
  g_sink = sink;
}

FailureSink CurrentFailureSink() {
  return g_sink;
}

void ReportFailure(std::string_view operation, std::string_view reason) {
  if (g_sink) {
    g_sink(operation, reason);
    // A sink that returns keeps the program running, so the fatal path below must be skipped.
    return;
  }
  EndWithFailure(operation, reason);
}

// ErrorPolicy calls this directly; through ReportFailure it would re-enter itself when installed
// as the sink.
void EndWithFailure(std::string_view operation, std::string_view reason) {
  // Views need not be null-terminated, so each prints by its length, which %.*s takes as an int.
  std::fprintf(stderr, "vorkat: %.*s failed: %.*s\n", static_cast<int>(operation.size()),
               operation.data(), static_cast<int>(reason.size()), reason.data());
  EndProgram(1);
}

}  // namespace platform
