// Stand-in for a screen that is not built yet: a cleared screen that waits for a key.
#include "screens/placeholder.h"

#include "platform/bench_state.h"
#include "platform/display.h"
#include "platform/input.h"

namespace screens {

void PlaceholderScreen(const char* name) {
  platform::SetScreenName(name);
  platform::SetMode(platform::Mode::Mode640x480);
  platform::ClearScreen();
  if (platform::WaitKey() == 27) platform::EndProgram(0);
}

}  // namespace screens
