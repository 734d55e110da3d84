// The page's side of the browser backend: functions of vorkat_library.js that the C++ side calls.
#pragma once

#include <cstdint>

extern "C" {

// ---- Page and clock ----
// Finds the canvas and the page's elements, mounts the stored folder as the current directory
// and starts listening for keys, clicks, focus and visibility.
void vorkat_web_init();
// Local time of day in seconds since midnight.
double vorkat_web_seconds_since_midnight();
// What happened in the page since the last call (kPage* bits of web_backend.h).
int vorkat_web_poll();
// The next key the page queued: > 0 a Unicode character, < 0 an extended key's scan code
// (negated), 0 none.
int vorkat_web_next_key();
// The physical key (a number > 0) that pressed the key vorkat_web_next_key returned last; -1
// for a key typed into the page's text field (it waits for room in the queue, as typed text
// does); 0 none.
int vorkat_web_key_holder();
// The next physical key let go, 0 none.
int vorkat_web_next_release();
// True while the page is hidden or has lost the focus.
int vorkat_web_page_away();
// The random state a test asked for (kPageSeed), and the program's state it asked to see.
double vorkat_web_take_seed();
void vorkat_web_publish_state(const char* json);
// Sleeps `ms` milliseconds (forever when negative) or until the page wakes the program for a
// key or a click; unwinds the program's stack meanwhile (Asyncify).
void vorkat_web_sleep(double ms);
// The program starts (1) or stops (0) reading a typed line: the page offers a text field for
// the device's own keyboard meanwhile.
void vorkat_web_line_entry(int active);
// The program ended: shows it on the page, with the last message when `status` is not 0.
void vorkat_web_ended(int status);
// A game stands paused: the page's status line shows `status_line` and its title `title`; or,
// with `status_line` null, the game goes on (the status line is hidden) under `title`.
void vorkat_web_paused(const char* status_line, const char* title);

// ---- Picture ----
// The canvas's size on the page in device pixels, 0 while it is not known.
int vorkat_web_display_width();
int vorkat_web_display_height();
// Shows `width` x `height` RGBA pixels at `rgba` on the canvas (whose own size becomes that);
// `rects` holds `count` rectangles (x, y, width, height) that changed, the whole picture when
// `count` is 0.
void vorkat_web_present(const uint8_t* rgba, int width, int height, const int32_t* rects,
                        int count);

// ---- Sound ----
// The audio output's sample rate once it is ready to play (after the first click or key), 0
// before.
int vorkat_web_audio_rate();
// Starts the output (resumes it) and plays from a fresh buffer; or lets it stop and sleep.
void vorkat_web_audio_activate(int on);
// Queues `count` mono samples for the output, right after the ones before; `ahead` of them lie
// beyond real time (the program's clock ran ahead), negative when behind.
void vorkat_web_audio_push(const float* samples, int count, int ahead);

// ---- Lasting files ----
// Takes the page's lock on the file `name` and reloads the stored folder (Asyncify).
void vorkat_web_begin_file_update(const char* name);
// Saves the stored folder and releases the lock (Asyncify).
void vorkat_web_end_file_update(const char* name);
}
