// The program's one error policy: fatal until the handler is installed, then skip and flag.
#pragma once

#include <string_view>

namespace platform {

// Set once any operation failed after the handler was installed; never cleared.
extern bool ErrorFlag;

// Receives every failure the platform reports (installed as its failure sink by main).
void ErrorPolicy(std::string_view operation, std::string_view reason);

// Installs ErrorHandler: from now on a failed step is skipped and only sets ErrorFlag.
void InstallErrorHandler();
bool ErrorHandlerInstalled();

}  // namespace platform
