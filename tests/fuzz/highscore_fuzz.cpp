// Fuzzes the highscore file reader: any bytes give a valid table that survives a rewrite.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pages/highscore_file.h"

namespace {

bool Same(const pages::HighscoreTable& a, const pages::HighscoreTable& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].score != b[i].score ||
        pages::ScoreValue(a[i]) != pages::ScoreValue(b[i]))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const pages::HighscoreTable table = pages::ParseHighscores(bytes);
  for (const pages::HighscoreEntry& entry : table) {
    // Every name and kept score line fits the line format; every score lies in range.
    if (entry.name.size() > pages::kMaxLineBytes) std::abort();
    if (entry.name.find_first_of("\r\n,") != std::string::npos) std::abort();
    if (!entry.name.empty() && (entry.name[0] == ' ' || entry.name[0] == '\t')) std::abort();
    if (entry.scoreText.find_first_of("\r\n") != std::string::npos) std::abort();
    if (entry.score < pages::kMinScore || entry.score > pages::kMaxScore) std::abort();
  }
  // A parsed and rewritten file parses to the same table, and writes the same bytes again.
  const std::string file = pages::FormatHighscores(table);
  if (!Same(pages::ParseHighscores(file), table)) std::abort();
  if (pages::FormatHighscores(pages::ParseHighscores(file)) != file) std::abort();
  return 0;
}
