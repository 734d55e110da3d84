// Fuzzes the recording reader and the shared table's check of a submission: a file is refused
// with one line, or written back byte for byte (a cut FILE.part reads as its whole lines); a
// submission is refused as damaged with one line, or is a finished game whose start and result
// the program can take.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/one_game.h"
#include "replay/recording.h"
#include "scores/verifier.h"

namespace {

void CheckSubmission(const std::string& bytes,
                     const std::optional<platform::Recording>& recording) {
  app::GameResult claim;
  const scores::Verification checked = scores::CheckSubmission(bytes, &claim);
  if (checked.verdict == scores::Verdict::Damaged) {
    if (checked.detail.empty() || checked.detail.find('\n') != std::string::npos) std::abort();
    return;
  }
  if (checked.verdict != scores::Verdict::Accepted) std::abort();  // nothing else before a replay
  // Only a finished game of valid words goes on to the replay.
  if (!recording || recording->game.empty() || recording->result.empty() ||
      recording->end != platform::RecordingEnd::Exit || recording->exitStatus != 0 ||
      recording->endInsideCall || !app::ValidGameStartWords(recording->game, nullptr))
    std::abort();
  if (claim.row < 0 || claim.row > 10 || claim.name.size() > 12) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto recording = platform::ParseRecording(bytes, &reason);
  // Read as a FILE.part a killed run left: a last line cut inside is dropped, and what the
  // whole lines hold reads as it would without it.
  std::string part_reason;
  const auto part = platform::ParseRecording(bytes, &part_reason, true);
  if (recording && !(part && *part == *recording)) std::abort();
  if (!part && (part_reason.empty() || part_reason.find('\n') != std::string::npos)) std::abort();
  if (part && !recording) {
    const size_t last = bytes.rfind('\n');
    const auto whole = platform::ParseRecording(
        bytes.substr(0, last == std::string_view::npos ? 0 : last + 1), nullptr);
    if (whole && !(*whole == *part)) std::abort();
  }
  CheckSubmission(std::string(bytes), recording);
  if (!recording) {
    if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // Every file the reader accepts is in its one canonical form.
  const std::string again = platform::FormatRecording(*recording);
  if (again != bytes) std::abort();
  const auto reread = platform::ParseRecording(again, nullptr);
  if (!reread || !(*reread == *recording)) std::abort();
  // Keys index the key list; the checks count up.
  uint64_t previous = 0;
  for (const platform::RecordingCheck& check : recording->checks) {
    if (check.callEnd < previous || check.callEnd > recording->callCount) std::abort();
    previous = check.callEnd;
  }
  uint64_t calls = 0;
  for (const platform::RecordedCall& call : recording->calls) {
    if (uint64_t{call.firstKey} + call.keyCount > recording->keys.size()) std::abort();
    // A run holds plain calls only, and the runs add up to the count.
    if (call.count == 0 || (call.count > 1 && (call.keyCount > 0 || call.random ||
                                               call.resultKind || call.explicitClock)))
      std::abort();
    calls += call.count;
  }
  if (calls != recording->callCount) std::abort();
  // The words of a game's recording are each in their one form.
  for (const std::string& word : recording->game)
    if (!platform::IsGameWord(word)) std::abort();
  for (const std::string& word : recording->result)
    if (!platform::IsGameWord(word)) std::abort();
  return 0;
}
