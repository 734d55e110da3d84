// Holds the backend the program runs on; the default parts of the backend and audio interfaces.
#include "machine/backend.h"

#include <cstdio>
#include <cstdlib>

#include "base/atomic_file.h"

namespace platform {

namespace {

Backend* g_backend = nullptr;

// Another program stopped while it updates the file (SIGSTOP, Ctrl+Z in a terminal) keeps this
// one waiting; the player learns why, once.
void SayLockWait(const std::string& path, const std::string& lock) {
  std::fprintf(stderr, "vorkat: waiting for %s: another VORKAT holds its lock %s\n", path.c_str(),
               lock.c_str());
}

}  // namespace

void AudioSource::Advance(int frames, int rate_hz, TickSink& /*ticks*/) {
  float scratch[512];
  while (frames > 0) {
    const int n = frames < 512 ? frames : 512;
    Render(scratch, n, rate_hz);
    frames -= n;
  }
}

std::unique_ptr<AudioSource> AudioSource::Playback(TickSource& /*ticks*/) const {
  return nullptr;
}

void Backend::BeginFileUpdate(const char* path) {
  // Without the lock file the program goes on unlocked; its write then meets the same cause.
  LockFileForUpdate(path, SayLockWait);
}

void Backend::EndFileUpdate(const char* path) {
  UnlockFileForUpdate(path);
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
