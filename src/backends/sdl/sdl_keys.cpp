// Translates SDL key presses and typed text into the program's key codes (code page 437).
#include <cstdint>
#include <optional>
#include <string_view>

#include "backends/sdl/sdl_backend.h"
#include "base/cp437.h"

namespace platform::sdl {

namespace {

void Add(KeyTranslator::Result& result, bool extended, int code) {
  if (result.count < KeyTranslator::kMaxKeys) {
    result.keys[static_cast<size_t>(result.count++)] = Key{extended, code};
  }
}

// The character of a numeric keypad key, whatever the Num Lock state; 0 for other keys.
int KeypadCharacter(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_0:
      return '0';
    case SDL_SCANCODE_KP_1:
      return '1';
    case SDL_SCANCODE_KP_2:
      return '2';
    case SDL_SCANCODE_KP_3:
      return '3';
    case SDL_SCANCODE_KP_4:
      return '4';
    case SDL_SCANCODE_KP_5:
      return '5';
    case SDL_SCANCODE_KP_6:
      return '6';
    case SDL_SCANCODE_KP_7:
      return '7';
    case SDL_SCANCODE_KP_8:
      return '8';
    case SDL_SCANCODE_KP_9:
      return '9';
    case SDL_SCANCODE_KP_PERIOD:
      return '.';
    case SDL_SCANCODE_KP_PLUS:
      return '+';
    case SDL_SCANCODE_KP_MINUS:
      return '-';
    case SDL_SCANCODE_KP_MULTIPLY:
      return '*';
    case SDL_SCANCODE_KP_DIVIDE:
      return '/';
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    default:
      return 0;
  }
}

// The scan code of an extended key, or 0.
int ExtendedScanCode(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return 59 + static_cast<int>(sym - SDLK_F1);
  switch (sym) {
    case SDLK_F11:
      return 133;
    case SDLK_F12:
      return 134;
    case SDLK_UP:
      return 72;
    case SDLK_DOWN:
      return 80;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_HOME:
      return 71;
    case SDLK_END:
      return 79;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      return 0;
  }
}

// Control keys that produce no text event of their own.
int ControlCharacter(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
      return 13;
    case SDLK_ESCAPE:
      return 27;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    default:
      return 0;
  }
}

// The characters a keyboard types: ASCII and code page 437's letters, currency, punctuation and
// symbols, without its box-drawing and block characters (176..223), the integral halves, the
// bullet and the square (244, 245, 249, 254), nor the control range and the house (127).
bool Typable(uint8_t code) {
  if (code < 32 || code == 127) return false;
  if (code < 127) return true;
  return !(code >= 176 && code <= 223) && code != 244 && code != 245 && code != 249 && code != 254;
}

}  // namespace

KeyTranslator::Result KeyTranslator::OnKeyDown(const SDL_KeyboardEvent& event) {
  Result result;
  suppress_text_ = -1;
  const SDL_Keycode sym = event.keysym.sym;
  const SDL_Scancode scancode = event.keysym.scancode;
  const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
  const bool enter = sym == SDLK_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  if (enter && alt) {
    // Alt+Enter belongs to the window (fullscreen), not to the program.
    result.toggleFullscreen = event.repeat == 0;
    return result;
  }
  if (const int c = KeypadCharacter(scancode)) {
    Add(result, false, c);
    suppress_text_ = c;  // with Num Lock on the same press also arrives as text
    return result;
  }
  if (const int scan = ExtendedScanCode(sym)) {
    Add(result, true, scan);
    return result;
  }
  if (const int c = ControlCharacter(sym)) Add(result, false, c);
  // Printable characters come from the text event, which knows Shift and the layout.
  return result;
}

KeyTranslator::Result KeyTranslator::OnTextInput(const char* utf8) {
  Result result;
  const int suppress = suppress_text_;
  suppress_text_ = -1;
  const std::string_view text(utf8);
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const std::optional<uint8_t> code = UnicodeToCp437(DecodeUtf8(text, pos));
    const bool single = first && pos == text.size();
    first = false;
    if (!code || !Typable(*code)) continue;
    if (single && *code == suppress) continue;  // its key press already delivered it
    Add(result, false, *code);
  }
  return result;
}

}  // namespace platform::sdl
