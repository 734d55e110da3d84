// Stand-in for a screen that is not built yet: a cleared screen that waits for a key.
#pragma once

namespace screens {

// Shows the cleared 640x480 screen under `name` and waits for a key; Esc ends the program.
void PlaceholderScreen(const char* name);

}  // namespace screens
