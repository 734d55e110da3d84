// The highscore table screen: name entry, the textured panel, the file and the pulsing new entry.
#pragma once

#include "pages/highscore_file.h"

namespace pages {

// Shows the table on the 640x480 screen (which must be active), entering the current game's
// points when they earn a place, writes the file and waits for a key.
void ShowHighscores();

// The table as last read from or written to the file (for the bench's `state`).
const HighscoreTable& LastHighscores();

}  // namespace pages
