// The shared table as JSON and as a plain HTML page.
#include <nlohmann/json.hpp>
#include <string_view>

#include "scores/service.h"

namespace scores {

// Replaces the five characters that have a meaning in HTML, byte by byte, so the result fits
// element text as well as a quoted attribute such as the href in TablePage. UTF-8 sequences pass
// through the default case unchanged. Escape a text once only: a second pass turns "&lt;" into
// "&amp;lt;".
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
  // Indent -1 keeps the object on one line, and false leaves non-ASCII text as UTF-8. With the
  // replace handler a name that is not valid UTF-8 gets U+FFFD; the library's default handler
  // would throw here.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The position in the string picks the name and only '1' means on: "1010" gives "music, army",
// while "0000" and an empty string give "none". Characters after the fourth are ignored.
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

// Stops at the first rule that fails; `why` may be null and is written only on failure. What
// passes can take "?watch=ID" at its end, as TablePage appends it.
bool ValidPageAddress(const std::string& url, std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  size_t rest = 0;
  if (url.rfind("http://", 0) == 0) {
    rest = 7;
  } else if (url.rfind("https://", 0) == 0) {
    rest = 8;
  } else {
    return fail("the page's address starts with http:// or https://");
  }
  // A byte above 127 is negative where char is signed and so falls under the first test; where
  // char is unsigned the second one catches it.
  for (const char c : url) {
    // Printable ASCII that a link carries as it is; the rest would need escaping in the URL.
    if (c <= ' ' || c >= 127 || std::string_view("\"<>\\^`{|}").find(c) != std::string::npos)
      return fail("the page's address holds a character that a link cannot hold as it is");
  }
  if (url.find_first_of("?#") != std::string::npos)
    return fail("the page's address has no query or fragment (the table adds ?watch=ID)");
  const std::string authority = url.substr(rest, url.find('/', rest) - rest);
  if (authority.empty() || authority.front() == ':')
    return fail("the page's address names no host");
  // Only the authority is searched, so an '@' in the path is accepted.
  if (authority.find('@') != std::string::npos)
    return fail("the page's address names no user or password");
  return true;
}

// Rows come out in the order of `entries` with the rank each one carries; nothing is sorted or
// numbered here. An empty list leaves just the header row.
std::string TablePage(const std::vector<Entry>& entries, const std::string& options,
                      const std::string& watch_page) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>VORKAT shared highscores</title>\n"
      "<style>body{font-family:sans-serif;margin:2em}td,th{padding:.2em .8em;text-align:left}"
      "td.n{text-align:right}</style>\n</head>\n<body>\n<h1>VORKAT shared highscores</h1>\n"
      "<p>Every game here was replayed by this server before it was entered.";
  // An empty string drops the sentence, whereas "0000" prints "Options: none."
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
            "</td><td><a href=\"/api/games/" + id + "\">recording</a>";
    // The whole address is escaped because ValidPageAddress lets '&' and the single quote through.
    if (!watch_page.empty())
      page += " <a href=\"" + EscapeHtml(watch_page + "?watch=" + id) + "\">watch</a>";
    page += "</td></tr>\n";
  }
  page += "</table>\n<p>Watch a game: ";
  if (!watch_page.empty()) page += "its <em>watch</em> link plays it in the game's page, or ";
  page +=
      "<code>vorkat --replay http://THIS-SERVER/api/games/ID</code>"
      "</p>\n</body>\n</html>\n";
  return page;
}

}  // namespace scores
