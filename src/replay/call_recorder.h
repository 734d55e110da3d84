// The core of both recorders: the clock that steps only in backend calls, and each call noted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/backend.h"
#include "replay/audio_tap.h"
#include "replay/record_replay.h"
#include "replay/recording.h"

namespace platform {

// A backend wrapping `inner` as a recording needs it; the recorders derive from it and add
// what they write and how they end. Between calls the program's clock reads the value it had
// when the last call returned; a wait that ends a little after its deadline counts as ending at
// it; the speaker is rendered on the program's thread exactly up to that clock. While an
// encoder is set, each call's outcome (its keys, a random state the bench set, a result, the
// clock) goes into it, and every whole line of calls to LineDone; without one the calls step
// the clock all the same, noting nothing.
class CallRecorder : public Backend {
 public:
  uint64_t NowNs() override;
  double StartSecondsSinceMidnight() override { return start_s_; }
  void SetIdleUntil(uint64_t ns) override;
  void Wait(uint64_t deadline_ns, bool wake_on_key) override;
  bool OpenAudio(AudioSource* source) override;
  bool RunInteractiveShell() override;
  void BeginFileUpdate(const char* path) override;
  void EndFileUpdate(const char* path) override;
  void SetLineEntry(bool active) override { inner_->SetLineEntry(active); }

 protected:
  // `option` names the recorder in messages ("--record").
  CallRecorder(std::unique_ptr<Backend> inner, std::string option);
  ~CallRecorder() override;
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;

  // Takes each event line as its last call ends.
  virtual void LineDone(const std::string& line) = 0;

  Backend& Inner() { return *inner_; }
  // The recorded files, as the recording starts with them. While an encoder is set, a read that
  // finds one changed since the program last saw it (another program wrote it) is recorded.
  void TrackFiles(const std::vector<RecordOptions::File>& files,
                  const std::vector<RecordedFile>& contents);
  // The CRC-32 of each recorded file as the program last saw it (nullopt: absent): as it read
  // it, or wrote it.
  std::vector<std::pair<std::string, std::optional<uint32_t>>> SeenChecksums() const;
  void SetEncoder(RecordingEncoder* encoder) { encoder_ = encoder; }
  // Keys are noted as they are delivered (the key filter) while this is on.
  void NoteKeys(bool on);
  // The clock when the last call returned (at first, when the recorder started).
  uint64_t Clock() const { return clock_; }
  bool InCall() const { return in_call_; }
  // The result of the last opening of the sound.
  bool AudioOpened() const { return audio_ok_; }
  // The program ends inside a call: the random state the bench set in it, noted; how long the
  // call has lasted so far (0 between calls).
  void NoteRandomOfOpenCall();
  uint64_t InsideNs();

 private:
  struct TrackedFile {
    std::string name;
    std::string path;
    std::optional<std::string> seen;
  };
  TrackedFile* Tracked(const char* path);
  static bool NoteKey(std::string_view key);
  uint64_t PullLimitNs();
  void BeginCall();
  void FinishCall(char kind, uint64_t value, bool flag, uint64_t expected);

  std::unique_ptr<Backend> inner_;
  std::string option_;
  AudioTap tap_;
  RecordingEncoder* encoder_ = nullptr;
  double start_s_ = 0;
  uint64_t clock_ = 0;
  bool in_call_ = false;
  bool noting_keys_ = false;
  bool warned_ = false;
  bool audio_ok_ = false;
  uint32_t call_random_ = 0;               // the random state when the current call began
  std::optional<uint64_t> wait_deadline_;  // the deadline of the wait in progress
  std::vector<TrackedFile> files_;
};

}  // namespace platform
