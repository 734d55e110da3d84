// The share client: a queue of finished games and one thread that posts them to the server.
#include "share/share.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace share {

namespace {

// Games waiting to be sent; a player cannot finish games faster than they go out, but a dead
// network must not pile them up.
constexpr size_t kMaxWaiting = 8;

// A URL cut in two, because the HTTP client is built from the origin alone while the path goes in
// front of each request.
struct Address {
  std::string origin;  // scheme://host[:port]
  std::string path;    // "" or "/PATH" without a trailing slash
};

std::optional<Address> ParseAddress(const std::string& url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return std::nullopt;
  const std::string scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const size_t host_start = scheme_end + 3;
  const size_t slash = url.find('/', host_start);
  Address address;
  // Without a slash, `slash` is npos and substr takes the whole rest.
  address.origin = url.substr(0, slash);
  if (address.origin.size() <= host_start) return std::nullopt;
  for (char c : address.origin.substr(host_start))
    if (c <= ' ' || c == '@' || c == '?' || c == '#' || static_cast<unsigned char>(c) >= 0x7f)
      return std::nullopt;
  if (slash != std::string::npos) address.path = url.substr(slash);
  while (!address.path.empty() && address.path.back() == '/') address.path.pop_back();
  return address;
}

// Shared by the callers and the sending thread. `changed` serves two waits: SendLoop waits for a
// game, FinishSending for an empty queue with `busy` false.
struct Sender {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> waiting;
  bool busy = false;  // a game is being sent
  Address address;
  bool started = false;
};

// Never deleted, so the detached thread cannot meet a destroyed mutex while statics are torn down
// at exit.
Sender& TheSender() {
  static Sender* sender = new Sender;  // lives until the process ends (the thread uses it)
  return *sender;
}

// The timeouts are in seconds and keep a silent server from holding the calling thread forever.
std::unique_ptr<httplib::Client> MakeClient(const std::string& origin) {
  auto client = std::make_unique<httplib::Client>(origin);
  client->set_connection_timeout(5);
  client->set_read_timeout(30);
  client->set_write_timeout(10);
  return client;
}

// The one line that says what became of a game.
std::string Describe(const httplib::Result& result) {
  if (!result) return "the server cannot be reached (" + httplib::to_string(result.error()) + ")";
  // With exceptions off, a body that is not JSON gives a discarded value; it is no object, so the
  // plain status line below reports it.
  const nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
  // Tested before the status, so an error object counts as a refusal whatever the code.
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
    std::string line = "refused (" + answer["error"].get<std::string>();
    if (answer.contains("detail") && answer["detail"].is_string())
      line += ": " + answer["detail"].get<std::string>();
    return line + ")";
  }
  // The contains() checks must come first: operator[] on a const object requires the key to exist.
  if ((result->status == 200 || result->status == 201) && answer.is_object() &&
      answer.contains("id") && answer.contains("rank") && answer.contains("points")) {
    return std::string(result->status == 201 ? "stored" : "already stored") + " as game " +
           answer["id"].dump() + ", rank " + answer["rank"].dump() + " with " +
           answer["points"].dump() + " points";
  }
  return "the server answered status " + std::to_string(result->status);
}

void SendLoop() {
  Sender& s = TheSender();
  std::unique_ptr<httplib::Client> client = MakeClient(s.address.origin);
  for (;;) {
    std::string game;
    {
      // The lock ends with this block, so SendGame can queue more while the request runs.
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&s] { return !s.waiting.empty(); });
      game = std::move(s.waiting.front());
      s.waiting.pop_front();
      // Set under the same lock as the pop; otherwise FinishSending could see an empty queue while
      // this game is still unsent.
      s.busy = true;
    }
    const httplib::Result result =
        client->Post((s.address.path + "/api/games").c_str(), game, "text/plain");
    // Printed before `busy` is cleared, so the line is out before FinishSending can see the work
    // as done. A failed game is reported here and not queued again.
    std::fprintf(stderr, "vorkat: --share: %s\n", Describe(result).c_str());
    {
      std::lock_guard lock(s.mutex);
      s.busy = false;
    }
    s.changed.notify_all();
  }
}

}  // namespace

bool IsUrl(const std::string& text) {
  return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

bool StartSharing(const std::string& url, std::string* why) {
  const std::optional<Address> address = ParseAddress(url);
  if (!address) {
    if (why) *why = "not an address http://HOST[:PORT][/PATH] or https://...";
    return false;
  }
  Sender& s = TheSender();
  std::lock_guard lock(s.mutex);
  // Stored before the thread starts, since SendLoop builds its client from the origin straight
  // away.
  s.address = *address;
  if (!s.started) {
    s.started = true;
    std::thread(SendLoop).detach();
  }
  return true;
}

void SendGame(std::string recording) {
  Sender& s = TheSender();
  {
    std::lock_guard lock(s.mutex);
    if (!s.started) return;
    // The game being sent has already left the queue, so up to nine can be held: eight waiting and
    // one in flight. When full, the new game is dropped, not the oldest.
    if (s.waiting.size() >= kMaxWaiting) {
      std::fprintf(stderr, "vorkat: --share: %zu games are still waiting; this one is not sent\n",
                   s.waiting.size());
      return;
    }
    s.waiting.push_back(std::move(recording));
  }
  // notify_all, because a single wake-up could reach FinishSending instead of the sending thread.
  s.changed.notify_all();
}

void FinishSending(double timeout_s) {
  Sender& s = TheSender();
  std::unique_lock lock(s.mutex);
  if (!s.started) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  // False means the time ran out with work left. The lock is held again by then, so the count is
  // consistent: two waiting and one in flight give 3.
  if (!s.changed.wait_until(lock, until, [&s] { return s.waiting.empty() && !s.busy; }))
    std::fprintf(stderr, "vorkat: --share: %zu games were not sent before the end\n",
                 s.waiting.size() + (s.busy ? 1 : 0));
}

// Runs on the caller's thread with its own client, independent of the queue and of StartSharing.
std::optional<std::string> Download(const std::string& url, size_t max_bytes, std::string* why) {
  const std::optional<Address> address = ParseAddress(url);
  if (!address) {
    if (why) *why = "not an address http://HOST[:PORT]/PATH";
    return std::nullopt;
  }
  std::unique_ptr<httplib::Client> client = MakeClient(address->origin);
  std::string body;
  bool too_large = false;
  const httplib::Result result = client->Get((address->path.empty() ? "/" : address->path).c_str(),
                                             [&](const char* data, size_t length) {
                                               // Checked before appending, so `body` never exceeds
                                               // the limit; exactly max_bytes is still accepted.
                                               if (body.size() + length > max_bytes) {
                                                 too_large = true;
                                                 return false;
                                               }
                                               body.append(data, length);
                                               return true;
                                             });
  // Must precede the result check: returning false from the receiver cancels the request, which
  // would otherwise be reported as a failed fetch.
  if (too_large) {
    if (why) *why = "larger than " + std::to_string(max_bytes) + " bytes";
    return std::nullopt;
  }
  if (!result) {
    if (why) *why = "cannot be fetched (" + httplib::to_string(result.error()) + ")";
    return std::nullopt;
  }
  if (result->status != 200) {
    if (why) *why = "the server answered status " + std::to_string(result->status);
    return std::nullopt;
  }
  return body;
}

}  // namespace share
