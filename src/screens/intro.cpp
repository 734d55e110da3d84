// The intro animation of the first pass.
#include "screens/intro.h"

#include "screens/placeholder.h"

namespace screens {

// Stand-in until the intro is built.
void RunIntro() { PlaceholderScreen("intro"); }

}  // namespace screens
