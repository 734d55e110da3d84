// The animated title screen of the first pass.
#pragma once

namespace screens {
void TitleScreen();
}
