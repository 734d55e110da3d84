// The program's one error policy: fatal until the handler is installed, then skip and flag.
#include "machine/error_policy.h"

#include <cstdio>

#include "machine/input.h"

namespace platform {

bool ErrorFlag = false;

namespace {
bool g_handler_installed = false;

void ErrorHandler() {
  ErrorFlag = true;
}
}  // namespace

void ErrorPolicy(std::string_view operation, std::string_view reason) {
  if (g_handler_installed) {
    ErrorHandler();
    return;
  }
  std::fprintf(stderr, "vorkat: %.*s failed: %.*s\n", static_cast<int>(operation.size()),
               operation.data(), static_cast<int>(reason.size()), reason.data());
  EndProgram(1);
}

void InstallErrorHandler() {
  g_handler_installed = true;
}

bool ErrorHandlerInstalled() {
  return g_handler_installed;
}

}  // namespace platform
