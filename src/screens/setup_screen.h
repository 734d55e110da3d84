// The setup screen: switches MUSIC, BOMBS, ARMY and ACIDRAIN below the menu's banner.
#pragma once

#include <string_view>

namespace screens {

// Changes options 1..4 of the option table; returns on BACK or ESC.
void SetupScreen();

// The row name (column 0) and the texts for the values 1 (column 1) and 2 (column 2) of option
// row 1..4.
std::string_view SetupText(int row, int column);

// Switches an option between 1 (on) and 2 (off).
void ToggleOption(int row);

}  // namespace screens
