// Reads and writes the recording file: strict line format, running checksums, canonical tokens.
#include "replay/recording.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/crc32.h"
#include "base/shortest_text.h"

namespace platform {

namespace {

constexpr const char* kHex = "0123456789abcdef";

// Fills from the last digit back, taking the low four bits each time, so short values keep their
// leading zeros: 0x1a2b gives "00001a2b". ParseHex8 takes exactly eight digits and relies on this.
std::string Hex8(uint32_t v) {
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = kHex[v & 15];
  return out;
}

std::string HexBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and index
    // before kHex.
    const auto c = static_cast<unsigned char>(ch);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not canonical
}

// An odd length or a digit that is not lower-case hex gives nullopt. Empty text is valid and gives
// an empty string, which is how FileContents tells an empty file from an absent one.
std::optional<std::string> UnHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return out;
}

std::optional<uint32_t> ParseHex8(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

// A decimal number without sign or leading zeros ("0" itself is fine), at most `max`.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
  // Refusing "007" leaves one spelling per number, so a parsed file can be written again byte for
  // byte.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // An overflow shows in `ec`, and trailing characters as a `ptr` short of the end. A minus sign
  // fails too, since from_chars reads none for an unsigned type.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v > max) return std::nullopt;
  return v;
}

// Shortest text that reads back to the same double.
std::string DoubleText(double v) {
  return ShortestText(v);
}

// Gives at least one word, even for an empty line, so callers may read words[0] unchecked. Two
// spaces in a row give an empty word between them, which the callers' own checks then refuse. The
// words are views into `s` and must not outlive it.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ') {
      words.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// A name has no space, so it stays one word on its line, and no slash, so it cannot lead into
// another directory; "." and ".." are refused for the same reason.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Picks the shortest of three forms: "A" becomes k65, a zero byte followed by "H" becomes x72, and
// anything else becomes K with its bytes in hex. Events refuses a K token for a key that one of
// the first two forms could hold, so both must change together.
void AppendKeyToken(std::string& line, std::string_view key) {
  if (key.size() == 1) {
    line += "k" + std::to_string(static_cast<unsigned char>(key[0]));
  } else if (key.size() == 2 && key[0] == '\0') {
    line += "x" + std::to_string(static_cast<unsigned char>(key[1]));
  } else {
    line += "K" + HexBytes(key);
  }
}

// Makes one pass over the bytes: Run takes the first line itself, then gets each further line from
// NextLine and hands it on by its first word. The handlers fill rec_ and keep the flags that say
// which line may follow. An object serves one parse, as Run moves rec_ out at the end.
class Parser {
 public:
  Parser(std::string_view bytes, std::string* reason, bool cut_ok)
      : bytes_(bytes), reason_(reason), cut_ok_(cut_ok) {}

  std::optional<Recording> Run();

 private:
  // Returns false so that a handler can report and leave in one statement. The reason may be null.
  bool Fail(const std::string& why) {
    if (reason_) *reason_ = "line " + std::to_string(line_no_) + ": " + why;
    return false;
  }
  bool NextLine(std::string_view& content, bool& complete);
  bool Header(std::string_view content);
  bool Events(const std::vector<std::string_view>& words);
  bool EndLine(const std::vector<std::string_view>& words);
  bool ReadLine(const std::vector<std::string_view>& words);
  bool FileContents(std::string_view word, std::optional<std::string>& bytes);
  bool GameWords(const std::vector<std::string_view>& words, std::vector<std::string>& into);

  std::string_view bytes_;
  std::string* reason_;
  bool cut_ok_ = false;
  size_t pos_ = 0;
  int line_no_ = 0;
  // Runs over the line contents and their newlines, but not over the " ~" checksums themselves.
  uint32_t crc_ = 0;
  Recording rec_;
  bool have_start_ = false;
  bool have_program_ = false;
  // Set by the first event or read line; from then on Run refuses header lines.
  bool in_events_ = false;
  bool ended_ = false;
  bool have_result_ = false;             // the last line read was the result line
  std::optional<RecordedCall> pending_;  // tokens of a call whose clock has not come yet
  // The last event line was written as its 64th call ended (or there was none yet): a read
  // line may follow it. A shorter one is the last, written when the run ended.
  bool last_line_whole_ = true;
  uint64_t reads_after_ = 0;  // the next event line must end after this many calls (0: none)
};

// The next line's content, its checksum verified. `complete` is false at the end of the file.
bool Parser::NextLine(std::string_view& content, bool& complete) {
  // A true return with `complete` still false means there is no further line, not an error; Run
  // then leaves its loop.
  complete = false;
  if (pos_ >= bytes_.size()) return true;
  ++line_no_;
  const size_t end = bytes_.find('\n', pos_);
  if (end == std::string_view::npos && cut_ok_) {
    pos_ = bytes_.size();  // what a killed run was writing: the whole lines before it count
    return true;
  }
  if (end == std::string_view::npos) return Fail("the file ends inside this line (cut off)");
  std::string_view line = bytes_.substr(pos_, end - pos_);
  pos_ = end + 1;
  if (line.size() > kMaxRecordingLineBytes) return Fail("line too long");
  // Searches from the right because the checksum is the last thing on the line, whatever the
  // content before it holds.
  const size_t mark = line.rfind(" ~");
  if (mark == std::string_view::npos) return Fail("no checksum");
  content = line.substr(0, mark);
  const auto sum = ParseHex8(line.substr(mark + 2));
  if (!sum) return Fail("malformed checksum");
  // Continues from the previous line's value, so each sum also depends on all the lines before it.
  // RecordingEncoder::Finish feeds the same bytes in the same order, newline included.
  crc_ = Crc32(content, crc_);
  crc_ = Crc32("\n", crc_);
  if (*sum != crc_) return Fail("checksum mismatch (the file is damaged)");
  complete = true;
  return true;
}

std::optional<Recording> Parser::Run() {
  if (bytes_.size() > kMaxRecordingBytes) {
    if (reason_) *reason_ = "too large for a recording";
    return std::nullopt;
  }
  // The first line carries no checksum of its own, so it is read here rather than by NextLine.
  const size_t first_end = bytes_.find('\n');
  const std::string_view first = bytes_.substr(0, first_end);
  line_no_ = 1;
  const std::string magic = std::string(kRecordingMagic) + " ";
  if (first.substr(0, magic.size()) != magic) {
    Fail("not a VORKAT recording");
    return std::nullopt;
  }
  // The upper limit is left wide open so that a large version number is reported as newer than
  // this program, not as malformed.
  const auto version = ParseNumber(first.substr(magic.size()), UINT64_MAX);
  if (!version || *version == 0) {
    Fail("malformed version");
    return std::nullopt;
  }
  if (*version > static_cast<uint64_t>(kRecordingVersion)) {
    Fail("recording version " + std::to_string(*version) + " is newer than this program reads (" +
         std::to_string(kRecordingVersion) + ")");
    return std::nullopt;
  }
  // Applies even with cut_ok: without a whole first line there is nothing to keep.
  if (first_end == std::string_view::npos) {
    Fail("the file ends inside this line (cut off)");
    return std::nullopt;
  }
  pos_ = first_end + 1;
  // Seeds the running checksum with the first line and its newline, so damage to that line shows
  // up in the check of the second.
  crc_ = Crc32(bytes_.substr(0, pos_));
  for (;;) {
    std::string_view content;
    bool complete = false;
    if (!NextLine(content, complete)) return std::nullopt;
    if (!complete) break;
    if (ended_) {
      Fail("text after the end line");
      return std::nullopt;
    }
    const std::vector<std::string_view> words = Split(content);
    bool ok = false;
    // Tested before the other kinds, so that once a result line is read nothing but the end line
    // gets through.
    if (have_result_ && words[0] != "end") {
      ok = Fail("the result line must be followed by the end line");
    } else if (words[0] == "e") {
      ok = (have_start_ && have_program_) ? Events(words) : Fail("events before the header");
    } else if (words[0] == "result") {
      if (rec_.game.empty() || have_result_) {
        ok = Fail("a result line outside the recording of a game");
      } else if (pending_) {
        // An event line that stops inside a call can be followed by nothing but the end line,
        // which settles what became of that call.
        ok = Fail("a call goes on past its line");
      } else {
        // The assignment inside the condition sets the flag only when the words were accepted.
        ok = GameWords(words, rec_.result) && (have_result_ = true);
      }
    } else if (words[0] == "read") {
      ok = (have_start_ && have_program_) ? ReadLine(words) : Fail("read before the header");
    } else if (words[0] == "end") {
      ok = (have_start_ && have_program_) ? EndLine(words) : Fail("end before the header");
    } else {
      ok = in_events_ ? Fail("header line among the events") : Header(content);
    }
    if (!ok) return std::nullopt;
  }
  // Needed for a file that stops early, say after its start line: no later line was there to
  // notice that the header is short.
  if (!have_start_ || !have_program_) {
    Fail("the header is incomplete");
    return std::nullopt;
  }
  // With an end line, EndLine has already moved the open call into lastCall and cleared pending_.
  if (!ended_ && pending_) rec_.lastCall = pending_;  // cut short inside a call
  return std::move(rec_);
}

bool Parser::Header(std::string_view content) {
  const std::vector<std::string_view> w = Split(content);
  // The header's lines come in one order: start, program, the files.
  if (w[0] == "start" && line_no_ != 2) return Fail("the start line must come first");
  if (w[0] == "program" && line_no_ != 3) return Fail("the program line must follow the start");
  if (w[0] == "file" && !have_program_) return Fail("a file line before the program line");
  if (w[0] == "start") {
    if (have_start_ || w.size() != 4) return Fail("malformed start line");
    // Only the program's own shortest text of the value is taken (no locale, no exponent
    // tricks): it must read back to exactly that text.
    const std::string text(w[1]);
    // strtod needs a terminated string, which a view into the file is not; hence the copy in
    // `text`.
    char* end = nullptr;
    const double start = std::strtod(text.c_str(), &end);
    // The comparison with DoubleText catches what strtod lets through: "1.50" reads as 1.5, whose
    // shortest text differs, so it is refused. Leading blanks and hex forms fail the same way.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(start) || start < 0 ||
        start > 1e7 || DoubleText(start) != w[1])
      return Fail("malformed start time");
    const auto clock0 = ParseNumber(w[2], std::numeric_limits<int64_t>::max());
    if (!clock0) return Fail("malformed start clock");
    if (!IsPlainName(w[3])) return Fail("malformed origin");
    rec_.startTime_s = start;
    rec_.clock0_ns = *clock0;
    rec_.origin = std::string(w[3]);
    have_start_ = true;
    return true;
  }
  if (w[0] == "program") {
    if (have_program_ || w.size() != 2 || !IsPlainName(w[1])) return Fail("malformed program line");
    rec_.program = std::string(w[1]);
    have_program_ = true;
    return true;
  }
  if (w[0] == "game") {
    if (!have_program_ || !rec_.game.empty()) return Fail("malformed game line");
    return GameWords(w, rec_.game);
  }
  if (w[0] == "file") {
    // Together with the check in the game branch this fixes the order as files first, then at most
    // one game line, the order RecordingEncoder::Header writes.
    if (!rec_.game.empty()) return Fail("a file line after the game line");
    if (w.size() != 3 || !IsPlainName(w[1])) return Fail("malformed file line");
    for (const RecordedFile& f : rec_.files)
      if (f.name == w[1]) return Fail("file recorded twice");
    RecordedFile file{std::string(w[1]), std::nullopt};
    if (!FileContents(w[2], file.bytes)) return false;
    rec_.files.push_back(std::move(file));
    return true;
  }
  return Fail("unknown line");
}

// "-" stands for a file that was absent and leaves nullopt; ":" alone is a file that exists with
// no bytes. The size limit is on the decoded bytes, so the hex text may be twice as long.
bool Parser::FileContents(std::string_view word, std::optional<std::string>& bytes) {
  bytes.reset();
  if (word == "-") return true;
  if (word.empty() || word[0] != ':') return Fail("malformed file contents");
  bytes = UnHex(word.substr(1));
  if (!bytes || bytes->size() > kMaxRecordedFileBytes) return Fail("malformed file contents");
  return true;
}

// `read NAME CALLS CONTENTS`: written when the program read the file, so after the event lines
// already whole then and before the one that holds its calls' neighbours.
bool Parser::ReadLine(const std::vector<std::string_view>& w) {
  in_events_ = true;
  if (w.size() != 4) return Fail("malformed read line");
  if (pending_) return Fail("a call goes on past its line");
  bool known = false;
  for (const RecordedFile& f : rec_.files) known = known || f.name == w[1];
  if (!known) return Fail("a read of a file the header does not hold");
  const auto calls = ParseNumber(w[2], std::numeric_limits<int64_t>::max());
  if (!calls) return Fail("malformed read line");
  // With 128 calls already read, a read may say 128 to 191: a lower number belongs before an
  // earlier event line, a higher one after the next. Reads may share a call number but not go
  // backwards.
  if (!last_line_whole_ || *calls < rec_.callCount || *calls >= rec_.callCount + kCallsPerLine ||
      (!rec_.reads.empty() && *calls < rec_.reads.back().calls))
    return Fail("a read line out of its place");
  RecordedRead read{*calls, {std::string(w[1]), std::nullopt}};
  if (!FileContents(w[3], read.file.bytes)) return false;
  rec_.reads.push_back(std::move(read));
  // One more than the read's count, so that a read after 0 calls gives 1 and is not taken for the
  // 0 that means none.
  reads_after_ = *calls + 1;
  return true;
}

bool Parser::GameWords(const std::vector<std::string_view>& w, std::vector<std::string>& into) {
  // w[0] is the keyword itself, hence the extra one in the upper limit.
  if (w.size() < 2 || w.size() > kMaxGameWords + 1)
    return Fail("malformed " + std::string(w[0]) + " line");
  for (size_t i = 1; i < w.size(); ++i) {
    if (!IsGameWord(w[i])) return Fail("malformed " + std::string(w[0]) + " line");
    // Words before a bad one stay in `into`; that does no harm, because the failure makes Run drop
    // the whole recording.
    into.emplace_back(w[i]);
  }
  return true;
}

bool Parser::Events(const std::vector<std::string_view>& words) {
  in_events_ = true;
  if (pending_) return Fail("a call goes on past its line");
  // The least a line can hold is "e", one token, the "=" request hash and the "@" random state.
  if (words.size() < 4) return Fail("malformed event line");
  const std::string_view hash = words[words.size() - 2];
  const std::string_view random = words[words.size() - 1];
  const auto requests =
      hash.size() == 9 && hash[0] == '=' ? ParseHex8(hash.substr(1)) : std::nullopt;
  const auto state = random.size() > 1 && random[0] == '@' ? ParseNumber(random.substr(1), 0xffffff)
                                                           : std::optional<uint64_t>{};
  if (!requests || !state) return Fail("malformed line check");
  int line_calls = 0;
  RecordedCall call;
  // Keys go into one list shared by all calls; a call owns keyCount entries from firstKey on, so
  // this is set before its keys are appended.
  call.firstKey = static_cast<uint32_t>(rec_.keys.size());
  // Within a call the tokens come in this order: keys, a random state, a result, its clock.
  int stage = 0;           // 0 nothing yet, 1 keys, 2 random state, 3 result
  bool after_run = false;  // the last token was a run of plain calls
  auto bad = [&](std::string_view t) {
    return Fail("malformed token " + std::string(t.substr(0, 20)));
  };
  // Stops before the two check words at the end. Written as a sum because words.size() is
  // unsigned.
  for (size_t i = 1; i + 2 < words.size(); ++i) {
    const std::string_view t = words[i];
    if (t.empty()) return Fail("empty token");
    const char kind = t[0];
    const std::string_view arg = t.substr(1);
    uint64_t count = 1;
    if (kind == 'd') {
      if (!arg.empty()) {
        // "d" closes one call, with or without tokens of its own, while "dN" stands for N calls
        // without any. So "d1" is refused, and so is "k65 d2".
        const auto n = ParseNumber(arg, kCallsPerLine);
        if (!n || *n < 2 || stage != 0) return bad(t);
        count = *n;
      }
      // Consecutive plain calls are written as one run.
      if (stage == 0 && after_run) return bad(t);
      // Allows "k65 d d3", where the first d closes the key's call, but not "d d3", which has to
      // be written "d4".
      after_run = stage == 0;
    } else if (kind == 't') {
      const auto delta = ParseNumber(arg, std::numeric_limits<int64_t>::max());
      if (!delta) return bad(t);
      call.explicitClock = true;
      call.clockDelta_ns = *delta;
      after_run = false;
    }
    if (kind == 'd' || kind == 't') {
      line_calls += static_cast<int>(count);
      if (line_calls > kCallsPerLine) return Fail("too many calls on a line");
      // Fits in eight bits, as a run is at most kCallsPerLine long.
      call.count = static_cast<uint8_t>(count);
      rec_.calls.push_back(call);
      rec_.callCount += count;
      call = RecordedCall{};
      call.firstKey = static_cast<uint32_t>(rec_.keys.size());
      stage = 0;
      continue;
    }
    after_run = false;
    if (kind == 'k' || kind == 'x' || kind == 'K') {
      // A key after a random state or a result is out of order. The size limit keeps key indexes
      // well within the 32 bits of firstKey.
      if (stage > 1 || rec_.keys.size() >= (1u << 31)) return bad(t);
      if (kind == 'K') {
        auto key = UnHex(arg);
        // Refuses keys that have a shorter form: K41 must be written k65, and K0048 must be x72.
        if (!key || key->size() < 2 || (key->size() == 2 && (*key)[0] == '\0')) return bad(t);
        rec_.keys.push_back(std::move(*key));
      } else {
        const auto code = ParseNumber(arg, 255);
        if (!code) return bad(t);
        const char c = static_cast<char>(*code);
        // The braces build a string of two characters, the zero byte and the code; a C string
        // would end at the zero.
        rec_.keys.push_back(kind == 'k' ? std::string(1, c) : std::string{'\0', c});
      }
      ++call.keyCount;
      stage = 1;
    } else if (kind == 'r') {
      const auto v = ParseNumber(arg, 0xffffff);
      if (!v || stage > 1) return bad(t);
      call.random = static_cast<uint32_t>(*v);
      stage = 2;
    } else if (kind == 'a' || kind == 'h') {
      if ((arg != "0" && arg != "1") || stage > 2) return bad(t);
      call.resultKind = kind;
      call.result = arg == "1";
      stage = 3;
    } else {
      return Fail("unknown token " + std::string(t.substr(0, 20)));
    }
  }
  // Tokens without a closing d or t at the line's end: the run stopped inside this call. It is not
  // in calls or callCount.
  if (stage != 0) pending_ = call;
  if (line_calls == 0 && stage == 0) return Fail("an event line without events");
  last_line_whole_ = line_calls == kCallsPerLine && stage == 0;
  // A read stands before the first line written after it: one that ends after its calls, or
  // the last, written when the run ended.
  if (last_line_whole_ && reads_after_ > rec_.callCount)
    return Fail("a read line out of its place");
  reads_after_ = 0;
  // callEnd counts from the start of the recording, not of the line; FormatRecording uses it to
  // divide the calls into the same lines again.
  rec_.checks.push_back({rec_.callCount, *requests, static_cast<uint32_t>(*state)});
  return true;
}

// The layout is "end exit STATUS" or "end crash", then the call count, then "between" or "inside
// NS", then pairs of file name and checksum. `i` points at the call count, whose place depends on
// the first part.
bool Parser::EndLine(const std::vector<std::string_view>& w) {
  size_t i = 1;
  if (w.size() < 4) return Fail("malformed end line");
  if (w[1] == "exit") {
    const auto status = ParseNumber(w[2], 255);
    if (!status) return Fail("malformed exit status");
    rec_.end = RecordingEnd::Exit;
    rec_.exitStatus = static_cast<int>(*status);
    i = 3;
  } else if (w[1] == "crash") {
    rec_.end = RecordingEnd::Crash;
    i = 2;
  } else {
    return Fail("malformed end line");
  }
  // The size check at the top allows for the shorter crash form; "end exit 0 12" passes it but
  // lacks the place word, and stops here.
  if (i + 2 > w.size()) return Fail("malformed end line");
  const auto calls = ParseNumber(w[i], std::numeric_limits<int64_t>::max());
  if (!calls) return Fail("malformed call count");
  if (*calls != rec_.callCount) return Fail("the call count does not match");
  if (!rec_.reads.empty() && rec_.reads.back().calls > rec_.callCount)
    return Fail("a read line after the last call");
  if (w[i + 1] == "inside") {
    const auto inside = i + 2 < w.size()
                            ? ParseNumber(w[i + 2], std::numeric_limits<int64_t>::max())
                            : std::nullopt;
    if (!inside) return Fail("malformed end place");
    rec_.endInsideCall = true;
    rec_.endInsideCall_ns = *inside;
    // Steps over the extra time word. In "end exit 0 12 inside 500 a.txt -" `i` goes from 3 to 4,
    // and the loop below starts at 6, the file name; with "between" it would start at 5.
    ++i;
    RecordedCall empty;
    empty.firstKey = static_cast<uint32_t>(rec_.keys.size());
    // A call that had produced no tokens yet is still recorded, as one without keys.
    rec_.lastCall = pending_.value_or(empty);
  } else if (w[i + 1] != "between" || pending_) {
    return Fail("malformed end place");
  }
  pending_.reset();
  for (i += 2; i < w.size(); i += 2) {
    if (i + 1 >= w.size() || !IsPlainName(w[i])) return Fail("malformed final file");
    std::optional<uint32_t> crc;
    if (w[i + 1] != "-") {
      crc = ParseHex8(w[i + 1]);
      if (!crc) return Fail("malformed final file");
    }
    rec_.finalFiles.emplace_back(std::string(w[i]), crc);
  }
  ended_ = true;
  return true;
}

}  // namespace

bool IsGameWord(std::string_view word) {
  // A colon and the hex digits of up to 64 bytes.
  if (word.empty() || word.size() > 2 * 64 + 1) return false;
  // Must come before the number test, which would take the "-" as a sign and refuse the word for
  // having no digits.
  if (word == "-") return true;
  if (word[0] == ':') {
    // The colon plus whole pairs makes an odd length; ":" alone passes as an empty value.
    if (word.size() % 2 == 0) return false;
    for (char c : word.substr(1))
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
  }
  const std::string_view digits = word[0] == '-' ? word.substr(1) : word;
  // Eighteen digits fit in a signed 64-bit number whatever they are.
  if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits[0] == '0')) return false;
  if (word[0] == '-' && digits == "0") return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

uint32_t HashRequest(uint32_t hash, char kind, uint64_t value, bool flag) {
  auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
  mix(static_cast<uint8_t>(kind));
  // Shifting takes the low byte first on any machine, so the hash does not depend on the host's
  // byte order.
  for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(value >> (8 * i)));
  mix(flag ? 1 : 0);
  return hash;
}

std::optional<Recording> ParseRecording(std::string_view bytes, std::string* reason, bool cut_ok) {
  return Parser(bytes, reason, cut_ok).Run();
}

namespace {

// The order keys, random state, result is the one Events insists on. The closing EndCall is left
// to the caller, because lastCall has none.
void EmitTokens(RecordingEncoder& encoder, const Recording& rec, const RecordedCall& call) {
  for (uint32_t k = 0; k < call.keyCount; ++k) encoder.AddKey(rec.keys[call.firstKey + k]);
  if (call.random) encoder.AddRandom(*call.random);
  if (call.resultKind) encoder.AddResult(call.resultKind, call.result);
}

}  // namespace

std::string FormatRecording(const Recording& rec) {
  RecordingEncoder encoder;
  std::string out = encoder.Header(rec);
  size_t c = 0;
  size_t r = 0;
  uint64_t calls = 0;
  for (size_t line = 0; line < rec.checks.size(); ++line) {
    const uint64_t line_start = calls;
    // Stays aligned because no run of calls crosses a line: Events counts at most kCallsPerLine
    // calls on each.
    for (; calls < rec.checks[line].callEnd && c < rec.calls.size(); ++c) {
      const RecordedCall& call = rec.calls[c];
      EmitTokens(encoder, rec, call);
      // A run of 3 ends three calls, which the encoder gathers into "d3" again. The request values
      // passed are placeholders: TakeLine below is given the stored hash and ignores the one
      // folded from them.
      for (int n = 0; n < call.count; ++n)
        encoder.EndCall(call.explicitClock, call.clockDelta_ns, 'w', 0, false);
      calls += call.count;
    }
    const bool open = line + 1 == rec.checks.size() && rec.lastCall;
    if (open) EmitTokens(encoder, rec, *rec.lastCall);
    // The reads before it: all that came before its 64th call ended, or all when it is the last
    // line, written at the end.
    const bool whole = calls - line_start == kCallsPerLine && !(open && encoder.CallOpen());
    // For a whole line ending at call 128, a read after 127 calls goes before it and a read after
    // 128 waits for the next line.
    for (; r < rec.reads.size() && (!whole || rec.reads[r].calls < calls); ++r)
      out += encoder.ReadLine(rec.reads[r].calls, rec.reads[r].file);
    // Taken after the reads are written, since each finished line moves the running checksum on
    // and the text must follow in that order.
    out += encoder.TakeLine(rec.checks[line].random, rec.checks[line].requests);
  }
  for (; r < rec.reads.size(); ++r) out += encoder.ReadLine(rec.reads[r].calls, rec.reads[r].file);
  if (!rec.result.empty() && !rec.game.empty()) out += encoder.ResultLine(rec.result);
  if (rec.end != RecordingEnd::CutShort)
    out += encoder.EndLine(rec.end, rec.exitStatus, rec.endInsideCall, rec.endInsideCall_ns,
                           rec.finalFiles);
  return out;
}

// ---- Encoder ----

namespace {

std::string WordsLine(std::string_view keyword, const std::vector<std::string>& words) {
  std::string line(keyword);
  for (const std::string& word : words) line += " " + word;
  return line;
}

}  // namespace

// Calls must come in the order the lines stand in the file, as each one advances crc_.
std::string RecordingEncoder::Finish(std::string content) {
  crc_ = Crc32(content, crc_);
  crc_ = Crc32("\n", crc_);
  return content + " ~" + Hex8(crc_) + "\n";
}

std::string RecordingEncoder::Header(const Recording& header) {
  const std::string first =
      std::string(kRecordingMagic) + " " + std::to_string(kRecordingVersion) + "\n";
  // Starts the checksum afresh but leaves the call counters alone, so a new recording needs a new
  // encoder.
  crc_ = Crc32(first);
  std::string out = first;
  out += Finish("start " + DoubleText(header.startTime_s) + " " + std::to_string(header.clock0_ns) +
                " " + header.origin);
  out += Finish("program " + header.program);
  for (const RecordedFile& f : header.files)
    out += Finish("file " + f.name + " " + (f.bytes ? ":" + HexBytes(*f.bytes) : "-"));
  if (!header.game.empty()) out += Finish(WordsLine("game", header.game));
  return out;
}

// Writes out the run of plain calls held back so far: one as " d", three as " d3". Whatever adds
// another token calls this first, or the run would land behind a later call.
void RecordingEncoder::FlushDeadlines() {
  if (pending_d_ == 0) return;
  line_ += pending_d_ == 1 ? " d" : " d" + std::to_string(pending_d_);
  pending_d_ = 0;
}

void RecordingEncoder::AddKey(std::string_view key) {
  FlushDeadlines();
  call_open_ = true;
  line_ += " ";
  AppendKeyToken(line_, key);
}

void RecordingEncoder::AddRandom(uint32_t state) {
  FlushDeadlines();
  call_open_ = true;
  // Keeps the low 24 bits, the largest value Events accepts for this token.
  line_ += " r" + std::to_string(state & 0xffffff);
}

void RecordingEncoder::AddResult(char kind, bool result) {
  FlushDeadlines();
  call_open_ = true;
  // Starting from a std::string makes `+ kind` append the character; on a bare literal it would
  // move the pointer.
  line_ += std::string(" ") + kind + (result ? "1" : "0");
}

// A key "A" whose call ends normally, then two plain calls, then one with an explicit clock of 5
// give " k65 d d2 t5". The plain ones are only counted until something else forces them out.
void RecordingEncoder::EndCall(bool explicit_clock, uint64_t delta_ns, char kind, uint64_t value,
                               bool flag) {
  if (explicit_clock) {
    FlushDeadlines();
    line_ += " t" + std::to_string(delta_ns);
  } else if (call_open_) {
    line_ += " d";  // closes the call's own tokens; a run of plain calls starts after it
  } else {
    ++pending_d_;
  }
  call_open_ = false;
  requests_ = HashRequest(requests_, kind, value, flag);
  // Nothing here closes a full line: the caller watches CallsOnLine and calls TakeLine when it
  // reaches kCallsPerLine.
  ++line_calls_;
  ++calls_;
}

std::string RecordingEncoder::TakeLine(uint32_t random_state, std::optional<uint32_t> requests) {
  // Must precede the empty test, or a line made up of plain calls alone would look empty and be
  // lost.
  FlushDeadlines();
  // Returns without Finish, so an empty line leaves the running checksum as it was.
  if (line_.empty()) return {};
  std::string content = "e" + line_ + " =" + Hex8(requests.value_or(requests_)) + " @" +
                        std::to_string(random_state & 0xffffff);
  // call_open_ is left as it is: the tokens of an unfinished call go out with this line, but the
  // call itself has not ended. calls_ also runs on, as it counts the whole recording.
  line_.clear();
  line_calls_ = 0;
  requests_ = kRequestHashStart;
  return Finish(std::move(content));
}

std::string RecordingEncoder::ReadLine(uint64_t calls, const RecordedFile& file) {
  // Advances the checksum at once, so the returned text has to be written before the event line
  // that TakeLine gives later.
  return Finish("read " + file.name + " " + std::to_string(calls) + " " +
                (file.bytes ? ":" + HexBytes(*file.bytes) : "-"));
}

std::string RecordingEncoder::ResultLine(const std::vector<std::string>& words) {
  return Finish(WordsLine("result", words));
}

std::string RecordingEncoder::EndLine(
    RecordingEnd how, int status, bool inside, uint64_t inside_ns,
    const std::vector<std::pair<std::string, std::optional<uint32_t>>>& files) {
  std::string content =
      how == RecordingEnd::Crash ? "end crash" : "end exit " + std::to_string(status);
  // calls_ includes calls still waiting in line_. If TakeLine has not written them out first, the
  // count exceeds the event lines' total and Parser::EndLine refuses the file.
  content +=
      " " + std::to_string(calls_) + (inside ? " inside " + std::to_string(inside_ns) : " between");
  for (const auto& [name, crc] : files) content += " " + name + " " + (crc ? Hex8(*crc) : "-");
  return Finish(std::move(content));
}

}  // namespace platform
