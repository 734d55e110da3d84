// The music-string interpreter: parses a whole string into tone entries, then queues them.
#include "music/music_string.h"

#include <algorithm>
#include <cstdint>

#include "machine/backend.h"
#include "machine/clock.h"
#include "machine/failure.h"
#include "music/synth.h"

namespace music {

namespace {

MusicState g_state;

// C..B of the highest octave (octave 6), in Hz.
constexpr int kTopOctaveHz[12] = {4186, 4435, 4699, 4978, 5274, 5588,
                                  5920, 6272, 6645, 7040, 7459, 7902};
// Semitone of each letter A..G above C.
constexpr int kLetterStep[7] = {9, 11, 0, 2, 4, 5, 7};
constexpr int kMaxDigits = 5;
constexpr int kMaxDots = 16;  // more dots than this lengthen nothing further (ticks are capped)

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

class Parser {
 public:
  Parser(std::string_view text, const MusicState& state) : text_(text), state_(state) {}

  bool Run() {
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size()) return true;
      const char c = Upper(text_[pos_++]);
      if (!Command(c)) return false;
    }
  }

  ParsedMusic Result() { return {std::move(entries_), state_}; }
  const std::string& Reason() const { return reason_; }

 private:
  bool Command(char c) {
    long n = 0;
    switch (c) {
      case 'T':
        if (!Argument(c, 32, 255, n)) return false;
        state_.tempo = static_cast<int>(n);
        return true;
      case 'L':
        if (!Argument(c, 1, 64, n)) return false;
        state_.length = static_cast<int>(n);
        return true;
      case 'O':
        if (!Argument(c, 0, 6, n)) return false;
        state_.octave = static_cast<int>(n);
        return true;
      case 'N': {
        if (!Argument(c, 0, 84, n)) return false;
        const int dots = Dots();
        if (n == 0) {
          Rest(state_.length, dots);
        } else {
          Note(static_cast<int>(n), state_.length, dots);
        }
        return true;
      }
      case 'P': {
        if (!Argument(c, 0, 64, n)) return false;
        const int dots = Dots();
        if (n > 0) Rest(static_cast<int>(n), dots);
        return true;
      }
      case '<':
        state_.octave = std::max(0, state_.octave - 1);
        return true;
      case '>':
        state_.octave = std::min(6, state_.octave + 1);
        return true;
      case 'M':
        return ModeCommand();
      default:
        if (c >= 'A' && c <= 'G') return LetterNote(c);
        return Fail("unknown command " + Shown(c));
    }
  }

  // A command character for a message: itself when printable, else its code, so that the
  // reason stays one line of plain text.
  static std::string Shown(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) return std::string("'") + c + "'";
    return "(byte " + std::to_string(code) + ")";
  }

  bool ModeCommand() {
    SkipBlanks();
    if (pos_ >= text_.size()) return Fail("M without B, F, N, L or S");
    const char c = Upper(text_[pos_++]);
    switch (c) {
      case 'B':
        state_.mode = PlayMode::Background;
        return true;
      case 'F':
        state_.mode = PlayMode::Foreground;
        return true;
      case 'N':
        state_.articulation = Articulation::Normal;
        return true;
      case 'L':
        state_.articulation = Articulation::Legato;
        return true;
      case 'S':
        state_.articulation = Articulation::Staccato;
        return true;
      default:
        return Fail("unknown command M followed by " + Shown(c));
    }
  }

  bool LetterNote(char letter) {
    int note = state_.octave * 12 + kLetterStep[letter - 'A'] + 1;
    if (pos_ < text_.size() && (text_[pos_] == '#' || text_[pos_] == '+')) {
      ++note;
      ++pos_;
    } else if (pos_ < text_.size() && text_[pos_] == '-') {
      --note;
      ++pos_;
    }
    long length = state_.length;
    bool present = false;
    if (!Number(length, present)) return false;
    if (!present) length = state_.length;
    if (length < 1 || length > 64) return Fail("note length out of range 1..64");
    if (note < 1 || note > 84) return Fail("letter note outside the seven octaves");
    Note(note, static_cast<int>(length), Dots());
    return true;
  }

  // A required argument in lo..hi.
  bool Argument(char command, long lo, long hi, long& value) {
    bool present = false;
    if (!Number(value, present)) return false;
    if (!present) return Fail(std::string("missing argument of '") + command + "'");
    if (value < lo || value > hi) {
      return Fail(std::string("argument of '") + command + "' out of range " + std::to_string(lo) +
                  ".." + std::to_string(hi));
    }
    return true;
  }

  // An optional decimal number of at most five digits; blanks before it are skipped.
  bool Number(long& value, bool& present) {
    size_t p = pos_;
    while (p < text_.size() && IsBlank(text_[p])) ++p;
    int digits = 0;
    long v = 0;
    while (p < text_.size() && IsDigit(text_[p])) {
      if (++digits > kMaxDigits) return Fail("number of more than five digits");
      v = v * 10 + (text_[p] - '0');
      ++p;
    }
    present = digits > 0;
    if (present) {
      value = v;
      pos_ = p;
    }
    return true;
  }

  int Dots() {
    int dots = 0;
    for (;;) {
      size_t p = pos_;
      while (p < text_.size() && IsBlank(text_[p])) ++p;
      if (p >= text_.size() || text_[p] != '.') return std::min(dots, kMaxDots);
      pos_ = p + 1;
      ++dots;
    }
  }

  // Units of a note of `length` with `dots` dots: 96000 / (tempo * length), each dot * 3/2.
  long Units(int length, int dots) const {
    int64_t num = 96000;
    int64_t den = int64_t{state_.tempo} * length;
    for (int i = 0; i < dots; ++i) {
      num *= 3;
      den *= 2;
    }
    return static_cast<long>(num / den);
  }

  void Note(int note, int length, int dots) {
    const long u = Units(length, dots);
    if (u == 0) return;
    long tone = u;
    long gap = 0;
    switch (state_.articulation) {
      case Articulation::Normal:
        tone = std::max(1L, 7 * u / 8);
        gap = u / 8;
        break;
      case Articulation::Staccato:
        tone = std::max(1L, 3 * u / 4);
        gap = u / 4;
        break;
      case Articulation::Legato:
        break;
    }
    entries_.push_back({EntryKind::Note, UnitsToTicks(tone), NoteFrequency(note)});
    if (gap > 0) entries_.push_back({EntryKind::Gap, UnitsToTicks(gap), 0});
  }

  void Rest(int length, int dots) {
    const long u = Units(length, dots);
    if (u > 0) entries_.push_back({EntryKind::Note, UnitsToTicks(u), 0});
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  MusicState state_;
  std::vector<ToneEntry> entries_;
  std::string reason_;
};

// One tick of the music clock in nanoseconds, rounded up.
constexpr uint64_t kTickNs =
    (uint64_t{kTickDivisor} * 1'000'000'000ull + kTimerClockHz - 1) / kTimerClockHz;
// No entry lasts longer than 65535 ticks (about 112.5 s), so the queue frees a place within
// that time; a tick clock that has not moved for longer is not being driven at all.
constexpr uint64_t kStallNs = 120'000'000'000ull;

// Sleeps through the backend, one tick at a time, while `busy` holds. No safe point runs
// here. False when the tick clock stopped advancing.
template <typename Busy>
bool WaitForGenerator(Busy busy) {
  platform::Backend& backend = platform::CurrentBackend();
  platform::EnterBlockingService();
  uint64_t last_change = backend.NowNs();
  uint64_t ticks = GeneratorTicks();
  bool advancing = true;
  while (busy()) {
    backend.Wait(backend.NowNs() + kTickNs, false);
    const uint64_t now = backend.NowNs();
    if (GeneratorTicks() != ticks) {
      ticks = GeneratorTicks();
      last_change = now;
    } else if (now - last_change > kStallNs) {
      advancing = false;
      break;
    }
  }
  platform::LeaveBlockingService();
  return advancing;
}

}  // namespace

MusicState& CurrentMusicState() {
  return g_state;
}

void ResetMusicState() {
  g_state = MusicState{};
}

const char* ArticulationName(Articulation articulation) {
  switch (articulation) {
    case Articulation::Staccato:
      return "staccato";
    case Articulation::Legato:
      return "legato";
    case Articulation::Normal:
      break;
  }
  return "normal";
}

uint16_t NoteFrequency(int note) {
  if (note < 1 || note > 84) return 0;
  const int octave = (note - 1) / 12;
  const int step = (note - 1) % 12;
  const int shift = 6 - octave;
  if (shift == 0) return static_cast<uint16_t>(kTopOctaveHz[step]);
  // Halves round up.
  return static_cast<uint16_t>((kTopOctaveHz[step] + (1 << (shift - 1))) >> shift);
}

uint16_t UnitsToTicks(long units) {
  if (units <= 0) return 0;
  const long ticks = units + units / 2;
  return static_cast<uint16_t>(std::min(ticks, 65535L));
}

std::optional<ParsedMusic> ParseMusicString(std::string_view text, const MusicState& state,
                                            std::string* reason) {
  Parser parser(text, state);
  if (!parser.Run()) {
    if (reason) *reason = parser.Reason();
    return std::nullopt;
  }
  return parser.Result();
}

bool PlayMusic(std::string_view text) {
  std::string reason;
  std::optional<ParsedMusic> parsed = ParseMusicString(text, g_state, &reason);
  if (!parsed) {
    platform::ReportFailure("PlayMusic", reason);
    return false;
  }
  if (!parsed->entries.empty() && !platform::HasBackend()) {
    platform::ReportFailure("PlayMusic", "no sound backend");
    return false;
  }
  InitSound();
  g_state = parsed->finalState;
  for (const ToneEntry& entry : parsed->entries) {
    if (TryQueueEntry(entry)) continue;
    // Full: start the generator and retry this same entry once it has taken one, so that a
    // note whose tone went in goes on with its gap only.
    StartGenerator();
    if (!WaitForGenerator([&] { return !TryQueueEntry(entry); })) {
      platform::ReportFailure("PlayMusic", "the tone generator does not advance");
      return false;
    }
  }
  StartGenerator();
  if (g_state.mode == PlayMode::Foreground) {
    WaitForGenerator([] { return QueuedNotes() > 1 || SoundingTicksLeft() > 1; });
  }
  return true;
}

}  // namespace music
