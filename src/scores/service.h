// The shared table's HTTP service: submissions checked by replay, the table, the games, a page.
#pragma once

#include <string>
#include <vector>

#include "scores/store.h"
#include "scores/verifier.h"

namespace scores {

constexpr size_t kMaxSubmissionBytes = 256 * 1024;

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  ReplayLimits limits;
  int parallel = 4;        // replays at a time
  int queue = 16;          // submissions that may wait for a replay; more are refused
  int ratePerMinute = 20;  // submissions from one address
  // The web pages (scheme://host[:port]) whose scripts may read the answers; empty: any. No
  // request carries credentials, so any page may submit a game as any program may.
  std::vector<std::string> allowedOrigins;
  // The game's web page that watches a stored game (PAGE?watch=ID), whose shared table this
  // is; empty: the table's page links only the recordings.
  std::string page;
};

// Serves until SIGTERM or SIGINT; prints "listening on http://HOST:PORT" on standard output
// once it does. Returns the exit status.
int RunService(Store& store, const ServiceOptions& options);

// The parts of the service that need no network (for tests): the JSON of an entry and the
// HTML page of a table, every stored value escaped.
std::string EntryJson(const Entry& entry);
// `watch_page`: the game's web page, where each row's link watches the game ("": none).
std::string TablePage(const std::vector<Entry>& entries, const std::string& options,
                      const std::string& watch_page = "");
// Whether `url` can be the game's page (--page): http(s)://HOST[:PORT][/PATH] without a user,
// a query or a fragment, printable ASCII only; why not, when it cannot.
bool ValidPageAddress(const std::string& url, std::string* why);
std::string EscapeHtml(const std::string& text);
// The Access-Control-Allow-Origin answer to a request from the page `origin` (its Origin
// header, empty when it sent none): "*" when any page may read, `origin` when it is allowed,
// "" when it is not.
std::string AllowedOrigin(const std::vector<std::string>& allowed, const std::string& origin);

}  // namespace scores
