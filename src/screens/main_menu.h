// The main menu; returns when the player chose START.
#pragma once

namespace screens {
void MainMenu();
}
