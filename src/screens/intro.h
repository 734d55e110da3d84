// The intro animation of the first pass.
#pragma once

namespace screens {
void RunIntro();
}
