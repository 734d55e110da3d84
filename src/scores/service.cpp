// The HTTP routes, the per-address rate limit and the bounded queue of replays.
#include "scores/service.h"

#include <httplib.h>
#include <openssl/sha.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

namespace scores {

namespace {

// Puts a store of games behind an HTTP server: a posted recording is counted against its address,
// hashed, looked up by that hash and, when unknown, replayed in one of a bounded number of slots
// before it is stored. The two table routes share one lambda and differ in the form of a good
// answer, JSON or a page. Handlers run on several threads at once, so the rate limit and the
// replay queue each guard their counts with a mutex of their own. An error answer that has no body
// yet gets a JSON one.
constexpr int kDefaultLimit = 100;
constexpr int kMaxLimit = 1000;
constexpr size_t kMaxTrackedAddresses = 100000;

// Writes the high half of a byte first, so 0xA7 becomes "a7" and a 32-byte hash 64 characters. The
// bytes must be unsigned, or a negative one would shift to a negative index.
std::string Hex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Digest(const std::string& bytes) {
  unsigned char sum[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum);
  return Hex(sum, sizeof sum);
}

void Error(httplib::Response& res, int status, const std::string& error,
           const std::string& detail) {
  res.status = status;
  const nlohmann::json body = {{"error", error}, {"detail", detail}};
  // Without the replace handler, dump throws on text that is not valid UTF-8, and the detail may
  // carry words from a replay or the database.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

// Submissions per address: a bucket of `rate` tokens that refills over a minute.
class RateLimit {
 public:
  explicit RateLimit(int per_minute) : rate_(per_minute) {}
  // Credits the time since the last call, then takes one token. At a rate of 20, a new address may
  // send 20 games at once; the 21st is refused until about 3 seconds have passed, as 3 * 20 / 60 =
  // 1 token. A rate of zero or less turns the limit off.
  bool Allow(const std::string& address) {
    if (rate_ <= 0) return true;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > kMaxTrackedAddresses) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{double(rate_), now});
    Bucket& b = it->second;
    b.tokens = std::min(double(rate_), b.tokens + (now - b.time) * rate_ / 60.0);
    // Stored on a refusal too, because the tokens above are already credited up to now; an older
    // time would credit the same seconds twice.
    b.time = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

 private:
  struct Bucket {
    double tokens;
    double time;
  };
  // Forgets the addresses whose bucket is full again.
  void Prune(double now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      // Forgetting a full bucket changes nothing for its address, since a new bucket starts full
      // as well.
      if (it->second.tokens + (now - it->second.time) * rate_ / 60.0 >= rate_) {
        it = buckets_.erase(it);
      } else {
        ++it;
      }
    }
  }
  int rate_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// At most `parallel` replays at a time and `queue` waiting for one; the rest are refused.
class ReplayQueue {
 public:
  // With no slot at all, a submission let into the queue would wait forever, hence at least one.
  ReplayQueue(int parallel, int queue) : parallel_(parallel < 1 ? 1 : parallel), queue_(queue) {}
  // Blocks until a slot is free, or returns false at once when slots and queue are both full. With
  // 4 slots and a queue of 16, the 21st submission is refused. A caller that gets true must call
  // Leave once; one that gets false must not.
  bool Enter() {
    std::unique_lock lock(mutex_);
    if (running_ >= parallel_ && waiting_ >= queue_) return false;
    ++waiting_;
    // The condition is tested again on waking, because a newcomer can take the freed slot before
    // the woken thread has the lock. When a slot is free already, this returns without waiting.
    free_.wait(lock, [this] { return running_ < parallel_; });
    --waiting_;
    ++running_;
    return true;
  }
  void Leave() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    free_.notify_one();
  }

 private:
  int parallel_, queue_;
  int running_ = 0, waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable free_;
};

bool ValidOptions(const std::string& options) {
  if (options.size() != 4) return false;
  for (char c : options)
    if (c != '1' && c != '2') return false;
  return true;
}

}  // namespace

std::string AllowedOrigin(const std::vector<std::string>& allowed, const std::string& origin) {
  if (allowed.empty()) return "*";
  if (origin.empty()) return "";
  for (const std::string& page : allowed)
    if (page == origin) return origin;
  return "";
}

int RunService(Store& store, const ServiceOptions& options) {
  httplib::Server server;
  RateLimit rate(options.ratePerMinute);
  ReplayQueue replays(options.parallel, options.queue);
  // Enough threads for every replay and every waiting submission, and the reads beside them.
  const size_t threads = static_cast<size_t>(options.parallel + options.queue + 8);
  // The server owns and deletes the pool. With the default options it has 4 + 16 + 8 = 28 threads,
  // so submissions blocked in Enter leave some for the reads.
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(kMaxSubmissionBytes);
  server.set_read_timeout(10);
  server.set_write_timeout(10);

  server.Post("/api/games", [&](const httplib::Request& req, httplib::Response& res) {
    // Comes before the hash and the database, so a recording sent again also costs a token.
    if (!rate.Allow(req.remote_addr)) {
      Error(res, 429, "too many submissions",
            std::string("at most ") + std::to_string(options.ratePerMinute) +
                " games a minute from one address");
      return;
    }
    if (req.body.size() > kMaxSubmissionBytes) {
      Error(res, 413, "too large", "a game's recording is at most 256 KiB");
      return;
    }
    const std::string digest = Digest(req.body);
    std::string why;
    if (auto known = store.FindDigest(digest, &why)) {
      res.status = 200;
      res.set_content(EntryJson(*known), "application/json");
      return;
    }
    // An empty result means two things: with `why` still empty the recording is new, otherwise the
    // lookup failed.
    if (!why.empty()) {
      Error(res, 500, "database", why);
      return;
    }
    if (!replays.Enter()) {
      Error(res, 503, "too many submissions", "the replay queue is full; try again later");
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    const Verification v = VerifyGame(req.body, options.limits);
    // The slot is given back before the database work below, so a slow store holds up no replay.
    replays.Leave();
    const double replay_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // One line per replay: what became of it, how long it took, the replay's peak memory.
    std::fprintf(
        stderr, "vorkat-scores: %s: %s (replay %.1f ms, %ld KiB)\n", req.remote_addr.c_str(),
        v.verdict == Verdict::Accepted ? "accepted" : v.detail.c_str(), replay_ms, v.maxRss_kb);
    switch (v.verdict) {
      case Verdict::Damaged:
        return Error(res, 400, "damaged", v.detail);
      case Verdict::Diverging:
        return Error(res, 422, "diverging", v.detail);
      case Verdict::Failed:
        return Error(res, 500, "replay failed", v.detail);
      case Verdict::Accepted:
        break;
    }
    bool created = false;
    // Two equal recordings may both pass the lookup above and be replayed side by side. The store
    // settles it: one gets created and 201, the other the same entry and 200.
    const auto entry = store.Add({digest, v.entry, req.body}, created, &why);
    if (!entry) return Error(res, 500, "database", why);
    res.status = created ? 201 : 200;
    res.set_content(EntryJson(*entry), "application/json");
  });

  auto table = [&](const httplib::Request& req, httplib::Response& res, bool html) {
    int limit = kDefaultLimit;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      char* end = nullptr;
      const long value = std::strtol(text.c_str(), &end, 10);
      // A number followed by other text, such as "50x", leaves `end` before the terminator. One
      // too large for a long comes back as LONG_MAX or LONG_MIN and fails the range test.
      if (text.empty() || *end != '\0' || value < 1 || value > kMaxLimit)
        return Error(res, 400, "bad request",
                     std::string("limit takes 1..") + std::to_string(kMaxLimit));
      limit = static_cast<int>(value);
    }
    const std::string set = req.has_param("options") ? req.get_param_value("options") : "";
    if (!set.empty() && !ValidOptions(set))
      return Error(res, 400, "bad request",
                   "options takes four digits, 1 (on) or 2 (off): music, bombs, army, acid rain");
    std::string why;
    const auto entries = store.Table(limit, set, &why);
    if (!entries) return Error(res, 500, "database", why);
    if (html) {
      res.set_content(TablePage(*entries, set, options.page), "text/html; charset=utf-8");
      return;
    }
    std::string body = "{\"entries\":[";
    for (size_t i = 0; i < entries->size(); ++i) body += (i ? "," : "") + EntryJson((*entries)[i]);
    body += "]}";
    res.set_content(body, "application/json");
  };
  server.Get("/api/table",
             [&](const httplib::Request& req, httplib::Response& res) { table(req, res, false); });
  server.Get("/",
             [&](const httplib::Request& req, httplib::Response& res) { table(req, res, true); });

  // Eighteen digits stay below the int64_t maximum, which has nineteen, so stoll cannot overflow.
  // A longer number matches no route and ends as a 404.
  server.Get(R"(/api/games/(\d{1,18}))", [&](const httplib::Request& req, httplib::Response& res) {
    std::string why;
    const auto bytes = store.Recording(std::stoll(req.matches[1].str()), &why);
    if (!bytes) {
      if (!why.empty()) return Error(res, 500, "database", why);
      return Error(res, 404, "not found", "no game with this number");
    }
    res.set_header("Content-Disposition", std::string("attachment; filename=\"vorkat-game-") +
                                              req.matches[1].str() + ".vkr\"");
    res.set_content(*bytes, "text/plain; charset=us-ascii");
  });

  // Pages elsewhere may post games and read the table (no cookies or other credentials are
  // ever taken). The answers name the allowed page; a preflight gets the methods and header.
  auto cross_origin = [&options](const httplib::Request& req, httplib::Response& res) {
    const std::string allowed =
        AllowedOrigin(options.allowedOrigins, req.get_header_value("Origin"));
    // Set even when the page is refused, because the answer depends on Origin either way and a
    // cache must not hand one page's answer to another.
    if (!options.allowedOrigins.empty()) res.set_header("Vary", "Origin");
    if (allowed.empty()) return;
    res.set_header("Access-Control-Allow-Origin", allowed);
  };
  server.Options(R"(/api/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    cross_origin(req, res);
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
    res.status = 204;
  });
  // The preflight handler has already added these headers, and set_header adds rather than
  // replaces, so a second call would send them twice.
  server.set_post_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.method != "OPTIONS") cross_origin(req, res);
  });

  // A body over the limit is cut off by the server itself: say so in the same words.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The routes' own errors come through here too; a body they have written is kept.
    if (!res.body.empty()) return;
    if (res.status == 413)
      return Error(res, 413, "too large", "a game's recording is at most 256 KiB");
    if (res.status == 404) return Error(res, 404, "not found", "no such page");
    Error(res, res.status, "bad request", std::string("status ") + std::to_string(res.status));
  });

  // The library listens with a backlog of 5: connections beyond it wait a second for their
  // retry. The socket listens again with the system's full backlog once it is bound.
  int listening = -1;
  server.set_socket_options([&listening](socket_t sock) {
    // Setting a callback replaces the library's own, so its default options have to be applied
    // here.
    httplib::default_socket_options(sock);
    listening = sock;
  });
  // Port 0 yields the number the system chose. The other call only tells success, so both are
  // brought to one form: a port, or -1.
  const int port = options.port == 0
                       ? server.bind_to_any_port(options.host)
                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
  if (port < 0) {
    std::fprintf(stderr, "vorkat-scores: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  // SIGTERM and SIGINT end the service after the requests in progress.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  std::thread([&server, stop_signals] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  }).detach();
  std::printf("vorkat-scores: listening on http://%s:%d\n", options.host.c_str(), port);
  // Output to a pipe is buffered, and the next call blocks; without the flush, a program waiting
  // for this line would not see it.
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}

}  // namespace scores
