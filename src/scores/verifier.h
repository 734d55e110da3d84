// Checking a submitted game: the recording read, then replayed by the game's own program in a
// child process with hard limits, and its end compared with what the recording says.
#pragma once

#include <cstddef>
#include <string>

#include "app/one_game.h"
#include "scores/store.h"

namespace scores {

struct ReplayLimits {
  std::string program;            // the game's program (vorkat)
  double cpu_s = 10;              // CPU time of the replay
  double wall_s = 20;             // real time, after which it is killed
  size_t memory_bytes = 1 << 30;  // address space; 0 leaves it unlimited (sanitizer builds)
  size_t file_bytes = 4 << 20;    // largest file it may write
};

enum class Verdict { Accepted, Damaged, Diverging, Failed };

struct Verification {
  Verdict verdict = Verdict::Failed;
  std::string detail;  // for a refusal: one line on why
  Entry entry;         // for an accepted game: name, points, lines, level, body count, options
  long maxRss_kb = 0;  // the replay's peak memory
};

// What can be told of a submission without replaying it: Damaged and why, or Accepted (so
// far) with the result the recording claims.
Verification CheckSubmission(const std::string& recording, app::GameResult* claim);

// Reads `recording` (a whole game, as `vorkat --share` sends it) and replays it. Failed means
// the replay could not be run here (not the game's fault).
Verification VerifyGame(const std::string& recording, const ReplayLimits& limits);

}  // namespace scores
