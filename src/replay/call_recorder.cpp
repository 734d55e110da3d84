// The recorders' shared core: waits, the clock a call is recorded with, and the sound up to it.
#include "replay/call_recorder.h"

#include <algorithm>
#include <cstdio>

#include "base/crc32.h"
#include "machine/keys.h"
#include "machine/random.h"
#include "machine/window_events.h"

namespace platform {

namespace {

// A long wait is split into slices so that the speaker is rendered on time for the device.
constexpr uint64_t kSlice_ns = 10'000'000;
// A wait that ends this little after its deadline counts as ending at it: the program's clock
// then stays on the schedule it asked for, and the recording needs no time for the call.
constexpr uint64_t kSnap_ns = 3'000'000;

CallRecorder* g_noting = nullptr;  // the recorder whose key filter is installed

}  // namespace

CallRecorder::CallRecorder(std::unique_ptr<Backend> inner, std::string option)
    : inner_(std::move(inner)),
      option_(std::move(option)),
      tap_([this] { return AudioTap::SamplesAt(PullLimitNs()); }) {
  start_s_ = inner_->StartSecondsSinceMidnight();
  clock_ = inner_->NowNs();
  tap_.RenderTo(AudioTap::SamplesAt(clock_));
}

CallRecorder::~CallRecorder() {
  NoteKeys(false);
}

void CallRecorder::NoteKeys(bool on) {
  if (on) {
    g_noting = this;
    SetKeyFilter(&CallRecorder::NoteKey);
  } else if (g_noting == this) {
    g_noting = nullptr;
    SetKeyFilter(nullptr);
  }
  noting_keys_ = on;
}

bool CallRecorder::NoteKey(std::string_view key) {
  CallRecorder* self = g_noting;
  if (self && self->noting_keys_ && self->encoder_) {
    if (!self->in_call_ && !self->warned_) {
      self->warned_ = true;
      std::fprintf(stderr,
                   "vorkat: %s: a key arrived outside a backend call; the recording may not "
                   "replay\n",
                   self->option_.c_str());
    }
    self->encoder_->AddKey(key);
  }
  return true;
}

// The program reads the clock only between calls; during one, the bench's commands read it
// (the `state` of a run that ended inside a wait), and they see the backend's own.
uint64_t CallRecorder::NowNs() {
  return in_call_ ? std::max(clock_, inner_->NowNs()) : clock_;
}

// While a device plays the tap's sound the waits must come in slices; otherwise the backend
// may sleep on (the clock it returns is recorded).
void CallRecorder::SetIdleUntil(uint64_t ns) {
  if (!tap_.HasDevice()) inner_->SetIdleUntil(ns);
}

void CallRecorder::BeginCall() {
  call_random_ = RandomState();
  in_call_ = true;
}

void CallRecorder::Wait(uint64_t deadline_ns, bool wake_on_key) {
  BeginCall();
  wait_deadline_ = deadline_ns;
  for (;;) {
    uint64_t real = inner_->NowNs();
    // A sound device needs the samples as they fall due; a bench pulls them itself.
    const uint64_t slice_end = real >= deadline_ns || !tap_.HasDevice()
                                   ? deadline_ns
                                   : std::min(deadline_ns, real + kSlice_ns);
    inner_->Wait(slice_end, wake_on_key);
    real = inner_->NowNs();
    tap_.RenderTo(AudioTap::SamplesAt(std::min(real, deadline_ns)));
    if ((wake_on_key && (QueuedKeys() > 0 || ClosePending())) || real >= deadline_ns) break;
  }
  in_call_ = false;
  wait_deadline_.reset();
  if (encoder_ && RandomState() != call_random_) encoder_->AddRandom(RandomState());
  FinishCall('w', deadline_ns, wake_on_key, std::max(clock_, deadline_ns));
}

bool CallRecorder::OpenAudio(AudioSource* source) {
  tap_.SetSource(source);
  tap_.RenderTo(AudioTap::SamplesAt(clock_));
  BeginCall();
  audio_ok_ = inner_->OpenAudio(&tap_);
  in_call_ = false;
  if (encoder_) encoder_->AddResult('a', audio_ok_);
  FinishCall('a', 0, false, clock_);
  return audio_ok_;
}

bool CallRecorder::RunInteractiveShell() {
  BeginCall();
  const bool ran = inner_->RunInteractiveShell();
  in_call_ = false;
  if (encoder_) encoder_->AddResult('h', ran);
  FinishCall('h', 0, false, clock_);
  return ran;
}

void CallRecorder::NoteRandomOfOpenCall() {
  if (encoder_ && in_call_ && RandomState() != call_random_) encoder_->AddRandom(RandomState());
}

uint64_t CallRecorder::InsideNs() {
  return in_call_ ? std::max(clock_, inner_->NowNs()) - clock_ : 0;
}

// How far a backend that renders the sound on the program's thread (a silent or muted
// window advancing the generator on its clock) may pull it: never past the clock this call
// is sure to be recorded with. A wait that ends a little late is recorded at its deadline,
// so the generator must not have heard the time after it, or a music event that falls there
// would reach the program a pass earlier than in the replay.
uint64_t CallRecorder::PullLimitNs() {
  if (!wait_deadline_) return clock_;
  return std::max(clock_, std::min(inner_->NowNs(), *wait_deadline_));
}

void CallRecorder::FinishCall(char kind, uint64_t value, bool flag, uint64_t expected) {
  const uint64_t real = inner_->NowNs();
  const bool on_time = real >= expected && real - expected <= kSnap_ns;
  const uint64_t next = on_time ? expected : std::max(real, clock_);
  if (encoder_) encoder_->EndCall(!on_time, next - clock_, kind, value, flag);
  clock_ = next;
  tap_.RenderTo(AudioTap::SamplesAt(clock_));
  if (encoder_ && encoder_->CallsOnLine() >= kCallsPerLine)
    LineDone(encoder_->TakeLine(RandomState()));
}

void CallRecorder::TrackFiles(const std::vector<RecordOptions::File>& files,
                              const std::vector<RecordedFile>& contents) {
  files_.clear();
  for (size_t i = 0; i < files.size() && i < contents.size(); ++i)
    files_.push_back({files[i].name, files[i].path, contents[i].bytes});
}

CallRecorder::TrackedFile* CallRecorder::Tracked(const char* path) {
  for (TrackedFile& file : files_)
    if (file.path == path) return &file;
  return nullptr;
}

// The program reads the file next, the backend's lock held: another program may have changed
// it since this one last saw it, and the replay must read what this one reads.
void CallRecorder::BeginFileUpdate(const char* path) {
  inner_->BeginFileUpdate(path);
  TrackedFile* file = encoder_ ? Tracked(path) : nullptr;
  if (!file) return;
  std::optional<std::string> bytes = ReadRecordedFile(file->path);
  if (bytes == file->seen) return;
  file->seen = bytes;
  LineDone(encoder_->ReadLine(encoder_->Calls(), {file->name, std::move(bytes)}));
}

// What the program wrote (if anything), before the lock goes.
void CallRecorder::EndFileUpdate(const char* path) {
  if (TrackedFile* file = encoder_ ? Tracked(path) : nullptr)
    file->seen = ReadRecordedFile(file->path);
  inner_->EndFileUpdate(path);
}

std::vector<std::pair<std::string, std::optional<uint32_t>>> CallRecorder::SeenChecksums() const {
  std::vector<std::pair<std::string, std::optional<uint32_t>>> sums;
  for (const TrackedFile& file : files_)
    sums.emplace_back(file.name,
                      file.seen ? std::optional<uint32_t>(Crc32(*file.seen)) : std::nullopt);
  return sums;
}

}  // namespace platform
