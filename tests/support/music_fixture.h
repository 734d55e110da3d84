// Shared set-up of the music tests: a virtual-time backend that renders the sound, a fresh
// generator and a failure sink that records what the error policy would receive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/failure.h"
#include "machine/keys.h"
#include "music/synth.h"
#include "support/audio_fake_backend.h"

namespace music_test {

inline std::vector<std::string>& Failures() {
  static std::vector<std::string> failures;
  return failures;
}

inline void RecordFailure(std::string_view operation, std::string_view reason) {
  Failures().push_back(std::string(operation) + ": " + std::string(reason));
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(&backend_);
    Failures().clear();
    platform::SetFailureSink(&RecordFailure);
    music::ResetSound();
    music::InitSound();
  }
  void TearDown() override { music::ResetSound(); }

  // Moves on `ticks` music ticks, passing a safe point after each, as a program loop does.
  void RunTicks(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      backend_.AdvanceTicks(1);
      platform::SafePoint();
    }
  }

  double TicksOf(size_t samples) const {
    return static_cast<double>(samples) / testing_support::AudioFakeBackend::kSamplesPerTick;
  }

  testing_support::AudioFakeBackend backend_;
};

}  // namespace music_test
