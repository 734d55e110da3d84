// The program's one error policy: fatal until the handler is installed, then skip and flag.
#include "machine/error_policy.h"

#include "machine/failure.h"
#include "machine/private/reset_parts.h"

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
  EndWithFailure(operation, reason);
}

void InstallErrorHandler() {
  g_handler_installed = true;
}

bool ErrorHandlerInstalled() {
  return g_handler_installed;
}

void ResetErrorPolicy() {
  ErrorFlag = false;
  g_handler_installed = false;
  SetFailureSink(nullptr);
}

}  // namespace platform
