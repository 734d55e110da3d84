// The browser backend's gamepads: the page's pad events (vorkat_gamepad.js) and their meaning.
#pragma once

extern "C" {
// Starts watching the page's gamepads.
void vorkat_web_pad_init();
// The next pad event the page queued, 0 none.
int vorkat_web_next_pad_event();
}

namespace platform::web {

// What vorkat_web_poll reports when pad events wait.
constexpr int kPagePads = 1024;

// A pad event as the page encodes it: kind << 24 | pad << 21 | payload, the kind 1 for a
// button's press, 2 its release (the payload the platform::PadButton), 3 the left stick (the
// payload (x * 500 + 500) << 10 | (y * 500 + 500)), 4 a pad gone.
constexpr int PadEventCode(int kind, int pad, int payload) {
  return kind << 24 | pad << 21 | payload;
}
// Carries out one event; true when it queued a key. Unknown events do nothing.
bool ApplyPadEvent(int code);
// Carries out every event the page queued; true when a key was queued.
bool TakePadEvents();

}  // namespace platform::web
