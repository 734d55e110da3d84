// The text screen as terminal text: UTF-8 characters with ANSI colours, for leaving it behind.
#pragma once

#include <string>

#include "machine/display.h"

namespace platform {

// The rows of the 80x25 text screen down to the last one that is not blank, each with its
// colours as ANSI escape codes and its trailing blanks dropped; the colours are reset at every
// line end. Empty when the screen is not in text mode.
std::string TextScreenForTerminal(const Screen& screen);

}  // namespace platform
