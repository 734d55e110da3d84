// The key queue: keys the backends deliver, and the program's polls, key waits and line input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Extended keys arrive as NUL followed by their scan code.
namespace scan {
constexpr int kF1 = 59, kF10 = 68, kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kF11 = 133;
}
constexpr int kKeyQueueCapacity = 15;

// Backends (and the bench) deliver key presses here; a full queue drops the key. A backend may
// stamp a key with the time (its NowNs) at which the desktop delivered it; the stamps of the
// keys the program has read since are kept for TakeReadKeyStamps.
// PushKey says whether the key entered the queue.
bool PushKey(std::string_view key, uint64_t delivered_ns = 0);
void PushChar(char c, uint64_t delivered_ns = 0);
void PushExtended(int scan_code, uint64_t delivered_ns = 0);
int QueuedKeys();
// The keys in the queue, oldest first (a recording that starts mid-run notes them).
std::vector<std::string> QueuedKeyTexts();
// A typist's keys (the bench's `text`): a key enters the queue when there is room and none
// waits before it; otherwise it waits outside the queue, in order, and enters in the backend's
// waits as the program takes keys out. Either way it passes the key filter.
void TypeKey(std::string_view key);
// Moves waiting typed keys into the queue while it has room (PushKey); called by a backend in
// its waits, where keys arrive.
void DeliverTypedKeys();
int TypedKeysWaiting();
// Empties the queue and drops the typist's waiting keys.
void ClearKeys();
// Moves the stamps of the stamped keys read since the last call (oldest first, at most
// kMaxReadStamps kept) into `awaited` (keys the program read while it waited for keys) and
// `held` (keys that stayed in the queue through a wait that does not look for keys: a scene
// that holds the program up).
constexpr size_t kMaxReadStamps = 64;
void TakeReadKeyStamps(std::vector<uint64_t>& awaited, std::vector<uint64_t>& held);
// A wait that does not read keys begins (a timed step or a frame of a scene): the keys queued
// now are held up by it.
void NoteKeylessWait();
// Every key a backend delivers passes this filter before the queue's capacity is checked;
// false drops it. A recording notes the keys here, and a replay keeps the user's keys out.
using KeyFilter = bool (*)(std::string_view key);
void SetKeyFilter(KeyFilter filter);

std::string KeyPoll();  // never waits; "" when no key
char WaitKey();         // waits for a key; an extended key gives the single character 0
std::string ReadLine(std::string_view prompt);

}  // namespace platform
