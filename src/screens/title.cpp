// The animated title screen of the first pass.
#include "screens/title.h"

#include "screens/placeholder.h"

namespace screens {

// Stand-in until the title screen is built.
void TitleScreen() { PlaceholderScreen("title"); }

}  // namespace screens
