// The window's size as the X server has it, and the wait for its next event (Xlib's names stay
// out of the rest of the backend).
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

// Declared in sdl_backend.h, which cannot be included after Xlib's macros.
namespace platform::sdl {

bool X11WindowSize(SDL_Window* window, int& width, int& height);
int X11WaitForEvent(SDL_Window* window, int timeout_ms);

bool X11WindowSize(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
    return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

int X11WaitForEvent(SDL_Window* window, int timeout_ms) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  Display* display = info.info.x11.display;
  // Events that a reply's read has already taken off the connection wait in Xlib's queue.
  if (XEventsQueued(display, QueuedAlready) > 0) return 1;
  XFlush(display);
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  return poll(&fd, 1, timeout_ms) > 0 ? 1 : 0;  // a signal (EINTR) ends the wait as well
}

}  // namespace platform::sdl
