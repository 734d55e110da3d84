// A backend for unit tests: virtual time, scripted keys, no window, no sound.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "machine/backend.h"
#include "machine/key_repeat.h"
#include "machine/keys.h"

namespace testing_support {

class FakeBackend : public platform::Backend {
 public:
  // A key that arrives when virtual time reaches at_ns.
  void ScheduleKey(uint64_t at_ns, std::string key) { keys_.emplace_back(at_ns, std::move(key)); }

  uint64_t NowNs() override { return now_ns_; }
  double StartSecondsSinceMidnight() override { return start_s_; }
  void Wait(uint64_t deadline_ns, bool wake_on_key) override {
    ++waits_;
    // A held key's repeat comes first when it is due before anything else, as on a backend.
    const uint64_t repeat_in = platform::NsUntilNextKeyRepeat();
    if (repeat_in != UINT64_MAX && now_ns_ + repeat_in <= deadline_ns &&
        (keys_.empty() || now_ns_ + repeat_in < keys_.front().first)) {
      now_ns_ += repeat_in;
      const bool delivered = platform::DeliverKeyRepeats();
      if (wake_on_key && delivered) return;
      if (now_ns_ < deadline_ns) {
        Wait(deadline_ns, wake_on_key);
        --waits_;
      }
      return;
    }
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
  void BeginFileUpdate(const char*) override { file_updates_ += 'B'; }
  void EndFileUpdate(const char*) override { file_updates_ += 'E'; }
  void SetLineEntry(bool active) override { line_entry_calls_ += active ? '+' : '-'; }

  uint64_t now_ns_ = 0;
  double start_s_ = 43200.0;
  int waits_ = 0;
  int shells_ = 0;
  bool shell_ok_ = false;
  int shutdown_status_ = -1;
  std::string file_updates_;      // 'B' for each BeginFileUpdate, 'E' for each EndFileUpdate
  std::string line_entry_calls_;  // '+' for each start of a typed line, '-' for each end
  platform::AudioSource* audio_ = nullptr;
  std::deque<std::pair<uint64_t, std::string>> keys_;
};

}  // namespace testing_support
