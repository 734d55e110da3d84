// Fuzzes the recording reader: a file is refused with one line, or written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replay/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  const auto recording = platform::ParseRecording(bytes, &reason);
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
    if (check.callEnd < previous || check.callEnd > recording->calls.size()) std::abort();
    previous = check.callEnd;
  }
  for (const platform::RecordedCall& call : recording->calls)
    if (uint64_t{call.firstKey} + call.keyCount > recording->keys.size()) std::abort();
  return 0;
}
