// Fuzzes the bench's command reader: every command line gets at most one valid UTF-8 JSON line.
#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "backends/headless/bench_commands.h"
#include "machine/backend.h"
#include "machine/display.h"
#include "machine/keys.h"

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The command word of `line`, in lower case ("" for a blank line), and where it ends.
std::string CommandWord(std::string_view line, size_t* end) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    *end = std::string_view::npos;
    return "";
  }
  *end = line.find_first_of(" \t", start);
  return Lower(line.substr(start, *end == std::string_view::npos ? *end : *end - start));
}

// `shot` and `audio` write files: their names are kept to plain names in a scratch folder.
std::string Confined(std::string_view line, const std::string& folder) {
  size_t end = 0;
  const std::string word = CommandWord(line, &end);
  if (word != "shot" && word != "audio") return std::string(line);
  std::string name;
  if (end != std::string_view::npos) {
    for (char c : line.substr(end))
      if (c != '/' && c != '.') name.push_back(c);
  }
  return word + " " + folder + "/" + name.substr(0, 40);
}

// `state` reads the clock; nothing here waits.
class StillBackend final : public platform::Backend {
 public:
  uint64_t NowNs() override { return 1'500'000'000; }
  double StartSecondsSinceMidnight() override { return 43200; }
  void Wait(uint64_t, bool) override {}
  bool OpenAudio(platform::AudioSource*) override { return false; }
  bool RunInteractiveShell() override { return false; }
  void Shutdown(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string folder;
  if (folder.empty()) {
    // In the folder the fuzzer runs in (scripts/fuzz gives each target its own).
    folder = "bench-files";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) std::abort();
    static StillBackend backend;
    platform::SetBackend(&backend);
    platform::SetMode(platform::Mode::ModeText80x25);
    platform::Print("Fuzz \x01\xdb\xb0", platform::PrintEnd::NewLine);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Confined(text.substr(pos, end - pos), folder);
    pos = end + 1;
    // A close outside a game ends the program, as it should; here it would end the fuzzer.
    size_t word_end = 0;
    if (CommandWord(line, &word_end) == "close") continue;
    const platform::bench::Outcome outcome = platform::bench::HandleCommand(line, nullptr);
    platform::ClearKeys();
    if (outcome.reply.empty()) continue;
    // One line of JSON, valid UTF-8 throughout.
    if (outcome.reply.find('\n') != std::string::npos) std::abort();
    if (!nlohmann::json::accept(outcome.reply)) {
      std::fprintf(stderr, "not one valid UTF-8 JSON line: %s\n", outcome.reply.c_str());
      std::abort();
    }
  }
  return 0;
}
