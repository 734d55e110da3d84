// Holds the backend the program runs on.
#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Backend* g_backend = nullptr;
}

void SetBackend(Backend* backend) {
  g_backend = backend;
}

bool HasBackend() {
  return g_backend != nullptr;
}

Backend& CurrentBackend() {
  if (!g_backend) {
    std::fprintf(stderr, "vorkat: no platform backend was set\n");
    std::abort();
  }
  return *g_backend;
}

}  // namespace platform
