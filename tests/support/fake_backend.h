// A backend for unit tests: virtual time, scripted keys, no window, no sound.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/input.h"

namespace testing_support {

class FakeBackend : public platform::Backend {
 public:
  // A key that arrives when virtual time reaches at_ns.
  void ScheduleKey(uint64_t at_ns, std::string key) { keys_.emplace_back(at_ns, std::move(key)); }

  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return start_s_; }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    ++waits_;
    if (!keys_.empty() && keys_.front().first <= deadline_ns) {
      now_ns_ = std::max(now_ns_, keys_.front().first);
      platform::PushKey(keys_.front().second);
      keys_.pop_front();
      if (wake_on_key) return;
    }
    if (deadline_ns == UINT64_MAX) {  // a key wait with nothing scheduled: give up time-wise
      now_ns_ += 1'000'000'000;
      return;
    }
    now_ns_ = std::max(now_ns_, deadline_ns);
  }
  bool OpenAudio(platform::AudioSource* source) override {
    audio_ = source;
    return false;
  }
  bool RunInteractiveShell() override {
    ++shells_;
    return shell_ok_;
  }
  void Shutdown(int status) override { shutdown_status_ = status; }

  uint64_t now_ns_ = 0;
  double start_s_ = 43200.0;
  int waits_ = 0;
  int shells_ = 0;
  bool shell_ok_ = false;
  int shutdown_status_ = -1;
  platform::AudioSource* audio_ = nullptr;
  std::deque<std::pair<uint64_t, std::string>> keys_;
};

}  // namespace testing_support
