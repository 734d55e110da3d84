// Recording a run and playing it again: wrappers around any backend, made by main.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/backend.h"
#include "replay/recording.h"

namespace platform {

struct RecordOptions {
  std::string path;     // the recording; written as PATH.part, renamed when complete
  std::string origin;   // "bench" or "window"
  std::string program;  // the program's version
  // The files the run reads: the name each has in the recording (and in a replay's scratch
  // folder) and where this run reads it.
  struct File {
    std::string name;
    std::string path;
  };
  std::vector<File> files;
};

// Records everything `inner` gives the program. Returns nullptr after printing why when the
// file cannot be created or would not be a regular file. A run whose recording cannot be
// written whole ends with status 1 (FILE.part keeps what was written).
std::unique_ptr<Backend> MakeRecorder(std::unique_ptr<Backend> inner, const RecordOptions& options);

struct ReplayOptions {
  std::string path;    // for messages
  bool paced = false;  // at the recorded pace (a window) rather than at once (the bench)
};

// Reads and checks a whole recording; on failure gives nullopt and a one-line reason.
std::optional<Recording> LoadRecording(const std::string& path, std::string* reason);
// The same for the bytes of a recording fetched from elsewhere (an address, the page); `part`:
// the bytes are what a killed run was writing, up to its last whole line.
std::optional<Recording> ReadRecording(std::string bytes, std::string* reason, bool part = false);

// Plays `recording` to the program through `inner`: the recorded clock, keys and results, the
// recorded files in a scratch folder that becomes the current directory. The user's keys are
// ignored (Esc ends a paced replay). When the recording runs out inside a wait, a bench goes on
// live from there; a window ends. A replay that goes another way than the recording ends the
// program with status 2 and a one-line message.
std::unique_ptr<Backend> MakeReplayer(std::unique_ptr<Backend> inner, Recording recording,
                                      const ReplayOptions& options);

// The scratch folder of the replay in progress, which holds the recorded files ("" when there
// is none). The program keeps its table there for the whole run, also after a headless replay
// has handed over to the live bench in the folder it was started in.
const std::string& ReplayScratchFolder();

// ---- Shared by the two ----
// The first kMaxRecordedFileBytes of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadRecordedFile(const std::string& name);

}  // namespace platform
