// The highscore table screen: name entry, the textured panel, the file and the pulsing new entry.
#pragma once

#include <string>

#include "pages/highscore_file.h"

namespace pages {

// Shows the table on the 640x480 screen (which must be active), entering the current game's
// points when they earn a place, writes the file and waits for a key.
void ShowHighscores();

// The table as last read from or written to the file (for the bench's `state`).
const HighscoreTable& LastHighscores();
// The row (1..10) the last visit entered the game into, 0 when it made no entry.
int LastNewRow();

// Where the table is kept: kHighscoreFileName in the current directory unless set. With
// `create_folder` the file's folder (and those above it) are made, private to the user, when
// the table is first written.
void SetHighscoreFile(std::string path, bool create_folder);
const std::string& HighscoreFile();

}  // namespace pages
