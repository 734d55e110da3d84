// The recording file: what the encoder writes, what the reader takes back, what it refuses.
#include "replay/recording.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crc32.h"

namespace {

using platform::Recording;
using platform::RecordingEncoder;
using platform::RecordingEnd;

// A small run: a start, a file, a few calls with keys, a seed and results, ended in a wait.
std::string SampleFile() {
  Recording header;
  header.startTime_s = 43200.25;
  header.clock0_ns = 7;
  header.origin = "bench";
  header.program = "0.1.0";
  header.files = {{"vorkat.hsc", std::string("Al\r\n 5 \r\n", 9)}, {"other.txt", std::nullopt}};
  RecordingEncoder encoder;
  std::string file = encoder.Header(header);
  encoder.AddResult('a', true);
  encoder.EndCall(false, 0, 'a', 0, false);
  for (int i = 0; i < 3; ++i) encoder.EndCall(false, 0, 'w', 1000 + i, false);
  encoder.AddKey("\x1b");
  encoder.AddKey(std::string{'\0', 72});
  encoder.AddRandom(4242);
  encoder.EndCall(true, 123, 'w', UINT64_MAX, true);
  encoder.EndCall(false, 0, 'w', 5000, false);
  file += encoder.TakeLine(99);
  encoder.AddKey("q");
  file += encoder.TakeLine(100);
  file += encoder.EndLine(RecordingEnd::Exit, 0, true, 55, {{"vorkat.hsc", 0xdeadbeef}});
  return file;
}

TEST(Recording, TheEncodersFileReadsBackAndWritesTheSameBytes) {
  const std::string file = SampleFile();
  std::string reason;
  const auto rec = platform::ParseRecording(file, &reason);
  ASSERT_TRUE(rec.has_value()) << reason << "\n" << file;
  EXPECT_EQ(rec->startTime_s, 43200.25);
  EXPECT_EQ(rec->clock0_ns, 7u);
  ASSERT_EQ(rec->files.size(), 2u);
  EXPECT_EQ(rec->files[0].bytes, std::string("Al\r\n 5 \r\n", 9));
  EXPECT_FALSE(rec->files[1].bytes.has_value());
  EXPECT_EQ(rec->callCount, 6u);
  ASSERT_EQ(rec->calls.size(), 4u);  // the three plain calls in a row are kept as one
  EXPECT_EQ(rec->calls[0].resultKind, 'a');
  EXPECT_TRUE(rec->calls[0].result);
  EXPECT_FALSE(rec->calls[1].explicitClock);
  EXPECT_EQ(rec->calls[1].count, 3);
  EXPECT_EQ(rec->calls[2].keyCount, 2u);
  EXPECT_EQ(rec->keys[rec->calls[2].firstKey + 1], std::string({'\0', 72}));
  EXPECT_EQ(rec->calls[2].random, 4242u);
  EXPECT_TRUE(rec->calls[2].explicitClock);
  EXPECT_EQ(rec->calls[2].clockDelta_ns, 123u);
  ASSERT_EQ(rec->checks.size(), 2u);
  EXPECT_EQ(rec->checks[0].callEnd, 6u);
  EXPECT_EQ(rec->checks[0].random, 99u);
  EXPECT_EQ(rec->end, RecordingEnd::Exit);
  EXPECT_TRUE(rec->endInsideCall);
  EXPECT_EQ(rec->endInsideCall_ns, 55u);
  ASSERT_TRUE(rec->lastCall.has_value());
  EXPECT_EQ(rec->keys[rec->lastCall->firstKey], "q");
  EXPECT_EQ(rec->finalFiles.at(0).second, 0xdeadbeefu);
  EXPECT_EQ(platform::FormatRecording(*rec), file);
  // Plain calls in a row are one token.
  EXPECT_NE(file.find(" d3 "), std::string::npos) << file;
}

TEST(Recording, AFileWithoutItsEndLineIsCutShort) {
  const std::string file = SampleFile();
  const auto rec = platform::ParseRecording(file.substr(0, file.rfind("end ")), nullptr);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(rec->end, RecordingEnd::CutShort);
  EXPECT_TRUE(rec->lastCall.has_value());  // the keys of the call it was in
}

// Every line is checked with the line before it; any other form of a token is refused, so a
// file is read in only one way.
TEST(Recording, MalformedFilesAreRefusedWithTheirLine) {
  const std::string good = SampleFile();
  const auto replace = [&good](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const struct {
    std::string file;
    const char* reason;
  } cases[] = {
      {"", "not a VORKAT recording"},
      {"VORKAT-RECORDING 7\n", "version 7 is newer"},
      {"VORKAT-RECORDING x\n", "malformed version"},
      {good.substr(0, good.size() - 3), "cut off"},
      {replace("d3", "d4"), "checksum mismatch"},
      {replace("start 43200.25", "start 43200.26"), "checksum mismatch"},
      {replace(" ~", "~"), "no checksum"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_FALSE(platform::ParseRecording(c.file, &reason).has_value()) << c.file;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

// Lines with good checksums but tokens in a form the encoder never writes.
TEST(Recording, NonCanonicalTokensAreRefused) {
  const char* const lines[] = {
      "e d1 =00000000 @0",       // one plain call is "d"
      "e d d =00000000 @0",      // two are "d2"
      "e t007 =00000000 @0",     // leading zeros
      "e r5 k1 d =00000000 @0",  // keys come before a random state
      "e k256 d =00000000 @0",   // a key byte above 255
      "e d65 =00000000 @0",      // more calls than a line holds
      "e K00 d =00000000 @0",    // a one-byte key is written with k
      "e d =0000000 @0",         // the request hash has eight digits
  };
  RecordingEncoder encoder;
  Recording header;
  header.origin = "bench";
  header.program = "1";
  const std::string head = encoder.Header(header);
  for (const char* line : lines) {
    // Give the line the checksum it needs, so that only the token is wrong.
    const uint32_t crc = platform::Crc32(std::string(line) + "\n", platform::Crc32(head));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", crc);
    std::string reason;
    EXPECT_FALSE(platform::ParseRecording(head + line + " ~" + hex + "\n", &reason).has_value())
        << line;
    EXPECT_NE(reason.find("line 4"), std::string::npos) << line << ": " << reason;
  }
}

// A file of these lines (after the first), each with the checksum it needs.
std::string WithChecksums(const std::vector<std::string>& lines) {
  std::string file = "VORKAT-RECORDING 1\n";
  uint32_t crc = platform::Crc32(file);
  for (const std::string& line : lines) {
    crc = platform::Crc32(line + "\n", crc);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", crc);
    file += line + " ~" + hex + "\n";
  }
  return file;
}

// A file another program changed is recorded as the program read it, after the whole event
// lines written by then and before the line that holds the calls around the read; any other
// place is refused, so that a file is still read in only one way.
TEST(Recording, ReadLinesStandWhereTheProgramReadThem) {
  const std::vector<std::string> head = {"start 43200 0 bench", "program 1", "file vorkat.hsc -"};
  const auto file = [&head](std::vector<std::string> events) {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), events.begin(), events.end());
    return WithChecksums(lines);
  };
  const std::string whole = "e d64 =00000000 @0";
  const std::string good = file({whole, "read vorkat.hsc 64 :41", "read vorkat.hsc 66 -",
                                 "e d3 =00000000 @0", "end exit 0 67 between vorkat.hsc -"});
  std::string reason;
  const auto rec = platform::ParseRecording(good, &reason);
  ASSERT_TRUE(rec.has_value()) << reason;
  ASSERT_EQ(rec->reads.size(), 2u);
  EXPECT_EQ(rec->reads[0].calls, 64u);
  EXPECT_EQ(rec->reads[0].file.bytes, "A");
  EXPECT_FALSE(rec->reads[1].file.bytes.has_value());
  EXPECT_EQ(platform::FormatRecording(*rec), good);

  const struct {
    std::vector<std::string> events;
    const char* reason;
  } cases[] = {
      {{whole, "read other.hsc 64 -"}, "a read of a file the header does not hold"},
      {{"read vorkat.hsc 64 -", whole}, "out of its place"},  // after the line, which it follows
      {{"e d3 =00000000 @0", "read vorkat.hsc 3 -"}, "out of its place"},  // the last line's
      {{whole, "read vorkat.hsc 128 -"}, "out of its place"},              // beyond the next line
      {{whole, "read vorkat.hsc 66 -", "read vorkat.hsc 65 -"}, "out of its place"},
      {{whole, "read vorkat.hsc 70 -", "end exit 0 64 between vorkat.hsc -"},
       "a read line after the last call"},
      {{whole, "read vorkat.hsc 64 :4"}, "malformed file contents"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(platform::ParseRecording(file(c.events), &reason).has_value()) << c.reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// A recording of one game: its `game` header line and its `result` line before the end.
TEST(Recording, AGamesStartAndResultWordsReadBackInTheirOneForm) {
  Recording header;
  header.origin = "bench";
  header.program = "1";
  header.game = {"1", "-12", ":00ff", "-"};
  RecordingEncoder encoder;
  std::string file = encoder.Header(header);
  encoder.AddResult('a', true);
  encoder.EndCall(false, 0, 'a', 0, false);
  file += encoder.TakeLine(3);
  file += encoder.ResultLine({"150", "0", ":414e4e41"});
  file += encoder.EndLine(RecordingEnd::Exit, 0, false, 0, {});
  std::string reason;
  const auto rec = platform::ParseRecording(file, &reason);
  ASSERT_TRUE(rec.has_value()) << reason << "\n" << file;
  EXPECT_EQ(rec->game, header.game);
  EXPECT_EQ(rec->result, (std::vector<std::string>{"150", "0", ":414e4e41"}));
  EXPECT_EQ(platform::FormatRecording(*rec), file);

  const std::string start = "start 0 0 bench", program = "program 1";
  const std::string end = "end exit 0 0 between";
  const struct {
    std::vector<std::string> lines;
    const char* reason;
  } refused[] = {
      {{start, program, "result 1", end}, "outside the recording of a game"},
      {{start, program, "game 1", "result 1", "e d =811c9dc5 @0", end}, "followed by the end"},
      {{start, program, "game 1", "file a -", end}, "file line after the game line"},
      {{start, program, "game 007", end}, "malformed game line"},
      {{start, program, "game -0", end}, "malformed game line"},
      {{start, program, "game :ABCD", end}, "malformed game line"},
      {{start, program, "game :abc", end}, "malformed game line"},
      {{start, program, "game", end}, "malformed game line"},
      {{start, program, "game 1", "result x", end}, "malformed result line"},
  };
  for (const auto& c : refused) {
    const std::string bad = WithChecksums(c.lines);
    EXPECT_FALSE(platform::ParseRecording(bad, &reason).has_value()) << bad;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << bad << reason;
  }
}

}  // namespace
