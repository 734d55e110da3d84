// The window's size as the X server has it (Xlib's names stay out of the rest of the backend).
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// Declared in sdl_backend.h, which cannot be included after Xlib's macros.
namespace platform::sdl {

bool X11WindowSize(SDL_Window* window, int& width, int& height);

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

}  // namespace platform::sdl
