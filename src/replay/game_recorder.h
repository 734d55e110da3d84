// Recording each game of a run on its own (for a shared table that replays it to check it).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "replay/record_replay.h"

namespace platform {

struct GameRecorderOptions {
  std::string origin;   // "bench" or "window"
  std::string program;  // the program's version
  std::vector<RecordOptions::File> files;
  // A game whose recording grows beyond this is dropped (it could not be sent).
  size_t maxBytes = 0;
  // Called first when the program ends (the senders finish their work).
  std::function<void()> beforeShutdown;
};

// Wraps `inner` for the whole run as the recorder does (the clock steps only in backend calls,
// the speaker is rendered on the program's thread), and writes down what the program takes
// from outside between BeginGameRecording and EndGameRecording.
std::unique_ptr<Backend> MakeGameRecorder(std::unique_ptr<Backend> inner,
                                          GameRecorderOptions options);

// Starts the recording of one game; `game` are the words of its `game` line, what the game
// starts from that a fresh program lacks. Does nothing without a game recorder.
void BeginGameRecording(std::vector<std::string> game);

// Ends it with the words of the `result` line: the whole recording, or nullopt (and why) when
// none was being made or it grew too large.
std::optional<std::string> EndGameRecording(std::vector<std::string> result, std::string* why);

}  // namespace platform
