// The shared table as JSON and as a plain HTML page.
#include <nlohmann/json.hpp>

#include "scores/service.h"

namespace scores {

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EntryJson(const Entry& e) {
  const nlohmann::json json = {{"id", e.id},
                               {"rank", e.rank},
                               {"name", e.name},
                               {"points", e.points},
                               {"lines", e.lines},
                               {"level", e.level},
                               {"bodyCount", e.bodyCount},
                               {"options", e.options},
                               {"submitted", e.submitted}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

std::string OptionsText(const std::string& options) {
  static const char* const kNames[4] = {"music", "bombs", "army", "acid rain"};
  std::string out;
  for (size_t i = 0; i < options.size() && i < 4; ++i) {
    if (options[i] != '1') continue;
    if (!out.empty()) out += ", ";
    out += kNames[i];
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::string TablePage(const std::vector<Entry>& entries, const std::string& options) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>VORKAT shared highscores</title>\n"
      "<style>body{font-family:sans-serif;margin:2em}td,th{padding:.2em .8em;text-align:left}"
      "td.n{text-align:right}</style>\n</head>\n<body>\n<h1>VORKAT shared highscores</h1>\n"
      "<p>Every game here was replayed by this server before it was entered.";
  if (!options.empty()) page += " Options: " + EscapeHtml(OptionsText(options)) + ".";
  page +=
      "</p>\n<table>\n<tr><th>Rank</th><th>Name</th><th>Points</th><th>Lines</th>"
      "<th>Level</th><th>Body count</th><th>Options</th><th>Submitted</th><th>Game</th></tr>\n";
  for (const Entry& e : entries) {
    const std::string id = std::to_string(e.id);
    page += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + EscapeHtml(e.name) +
            "</td><td class=\"n\">" + std::to_string(e.points) + "</td><td class=\"n\">" +
            std::to_string(e.lines) + "</td><td class=\"n\">" + std::to_string(e.level) +
            "</td><td class=\"n\">" + std::to_string(e.bodyCount) + "</td><td>" +
            EscapeHtml(OptionsText(e.options)) + "</td><td>" + EscapeHtml(e.submitted) +
            "</td><td><a href=\"/api/games/" + id + "\">recording</a></td></tr>\n";
  }
  page +=
      "</table>\n<p>Watch a game: <code>vorkat --replay http://THIS-SERVER/api/games/ID</code>"
      "</p>\n</body>\n</html>\n";
  return page;
}

}  // namespace scores
