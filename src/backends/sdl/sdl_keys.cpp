// Translates SDL key presses and typed text into the program's key codes (code page 437).
#include <cstdint>

#include "backends/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

// Unicode characters of code page 437's upper half that a keyboard can type (letters, currency,
// punctuation and a few symbols); the box-drawing characters are left out.
struct Cp437Entry {
  uint16_t unicode;
  uint8_t code;
};
constexpr Cp437Entry kCp437Upper[] = {
    {0x00C7, 128}, {0x00FC, 129}, {0x00E9, 130}, {0x00E2, 131}, {0x00E4, 132}, {0x00E0, 133},
    {0x00E5, 134}, {0x00E7, 135}, {0x00EA, 136}, {0x00EB, 137}, {0x00E8, 138}, {0x00EF, 139},
    {0x00EE, 140}, {0x00EC, 141}, {0x00C4, 142}, {0x00C5, 143}, {0x00C9, 144}, {0x00E6, 145},
    {0x00C6, 146}, {0x00F4, 147}, {0x00F6, 148}, {0x00F2, 149}, {0x00FB, 150}, {0x00F9, 151},
    {0x00FF, 152}, {0x00D6, 153}, {0x00DC, 154}, {0x00A2, 155}, {0x00A3, 156}, {0x00A5, 157},
    {0x20A7, 158}, {0x0192, 159}, {0x00E1, 160}, {0x00ED, 161}, {0x00F3, 162}, {0x00FA, 163},
    {0x00F1, 164}, {0x00D1, 165}, {0x00AA, 166}, {0x00BA, 167}, {0x00BF, 168}, {0x2310, 169},
    {0x00AC, 170}, {0x00BD, 171}, {0x00BC, 172}, {0x00A1, 173}, {0x00AB, 174}, {0x00BB, 175},
    {0x03B1, 224}, {0x00DF, 225}, {0x0393, 226}, {0x03C0, 227}, {0x03A3, 228}, {0x03C3, 229},
    {0x00B5, 230}, {0x03C4, 231}, {0x03A6, 232}, {0x0398, 233}, {0x03A9, 234}, {0x03B4, 235},
    {0x221E, 236}, {0x03C6, 237}, {0x03B5, 238}, {0x2229, 239}, {0x2261, 240}, {0x00B1, 241},
    {0x2265, 242}, {0x2264, 243}, {0x00F7, 246}, {0x2248, 247}, {0x00B0, 248}, {0x00B7, 250},
    {0x221A, 251}, {0x207F, 252}, {0x00B2, 253}, {0x00A0, 255},
};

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

// Decodes one UTF-8 sequence at `p`, advancing it; U+FFFD for malformed input.
uint32_t NextCodePoint(const unsigned char*& p) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07u;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (*p++ & 0x3Fu);
  }
  return cp;
}

}  // namespace

int Cp437FromUnicode(uint32_t code_point) {
  if (code_point >= 32 && code_point < 127) return static_cast<int>(code_point);
  for (const Cp437Entry& e : kCp437Upper) {
    if (e.unicode == code_point) return e.code;
  }
  return -1;
}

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
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  bool first = true;
  while (*p) {
    const int code = Cp437FromUnicode(NextCodePoint(p));
    const bool single = first && *p == 0;
    first = false;
    if (code < 0) continue;
    if (single && code == suppress) continue;  // its key press already delivered it
    Add(result, false, code);
  }
  return result;
}

}  // namespace platform::sdl
