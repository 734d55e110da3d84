// vorkat-scores: the shared highscore table's service; every game is replayed before it counts.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "scores/service.h"
#include "scores/store.h"

namespace {

// The defaults in this text are typed by hand. Those of --database, --game, --parallel and --queue
// are worked out in main, so a change there needs the same change here.
std::string Usage() {
  return "usage: vorkat-scores [options]\n"
         "  --database FILE|URL   an SQLite file (default vorkat-scores.db) or\n"
         "                        postgresql://USER@HOST/DB for instances that share one database\n"
         "  --listen HOST         address to listen on (default 127.0.0.1)\n"
         "  --port N              port (default 8080; 0: any free port)\n"
         "  --game FILE           the game's program that replays (default: vorkat beside this)\n"
         "  --parallel N          replays at a time (default: the number of processors)\n"
         "  --queue N             submissions waiting for a replay (default 4 per replay)\n"
         "  --rate N              submissions a minute from one address (default 20; 0: no limit)\n"
         "  --replay-cpu SECONDS  CPU time of one replay (default 10)\n"
         "  --replay-time SECONDS real time of one replay before it is killed (default 20)\n"
         "  --replay-memory MIB   address space of one replay (default 1024; 0: unlimited)\n"
         "  --allow-origin URL    a web page (scheme://host[:port]) that may post games and read\n"
         "                        the answers; repeat for more (default: any page)\n"
         "  --page URL            the game's web page whose shared table this is: each row\n"
         "                        links to watch the game there (URL?watch=ID)\n"
         "  --help, --version\n";
}

// Status 2 means a wrong command line; main returns 1 when the database does not open. Since this
// never returns, callers such as the `value` lambda need no fallback result.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "vorkat-scores: %s\n%s", message.c_str(), Usage().c_str());
  std::exit(2);
}

double Number(const char* text, double min, double max, const char* option) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // `end == text` catches text without a number, and `*end` catches a tail as in "80x". The range
  // test is written as a negation because strtod also reads "nan", for which every comparison is
  // false: `v < min || v > max` would let it pass.
  if (end == text || *end != '\0' || !(v >= min && v <= max))
    UsageError(std::string(option) + " takes a number " + std::to_string(static_cast<long>(min)) +
               ".." + std::to_string(static_cast<long>(max)));
  return v;
}

}  // namespace

// Options are parsed first, then the values that depend on them are filled in, and the store is
// opened last, so a wrong command line ends the program before any database is touched.
int main(int argc, char** argv) {
  // The service's threads leave SIGTERM and SIGINT to the one that ends it.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // A new thread inherits the signal mask of the thread that creates it, so this has to come
  // before the store and the service are started.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the other side has closed then fails with EPIPE instead of ending the
  // whole process.
  signal(SIGPIPE, SIG_IGN);

  scores::ServiceOptions options;
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; 4 stands in for it.
  options.parallel = cores ? static_cast<int>(cores) : 4;
  // -1 marks that --queue was not given, since 0 is a value the user may choose.
  int queue = -1;
  std::string database = "vorkat-scores.db";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtimes reserve far more address space than any limit would allow; the
  // game's program is built with the same ones.
  options.limits.memory_bytes = 0;
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves `i` on to the value, so the loop does not read it as an option; call it once per
    // option. The next argument is taken whatever it looks like, even if it starts with "--".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help") {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("vorkat-scores %s\n", VORKAT_VERSION);
      return 0;
    } else if (arg == "--database") {
      database = value();
      if (database.empty()) UsageError("--database needs a file or an address");
    } else if (arg == "--listen") {
      options.host = value();
    } else if (arg == "--port") {
      options.port = static_cast<int>(Number(value(), 0, 65535, "--port"));
    } else if (arg == "--game") {
      options.limits.program = value();
    } else if (arg == "--parallel") {
      options.parallel = static_cast<int>(Number(value(), 1, 256, "--parallel"));
    } else if (arg == "--queue") {
      queue = static_cast<int>(Number(value(), 0, 1000, "--queue"));
    } else if (arg == "--rate") {
      options.ratePerMinute = static_cast<int>(Number(value(), 0, 1000000, "--rate"));
    } else if (arg == "--allow-origin") {
      std::string origin = value();
      while (!origin.empty() && origin.back() == '/') origin.pop_back();
      if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0)
        UsageError("--allow-origin takes a page's origin, http://HOST[:PORT] or https://...");
      options.allowedOrigins.push_back(origin);
    } else if (arg == "--page") {
      options.page = value();
      std::string why;
      if (!scores::ValidPageAddress(options.page, &why)) UsageError("--page: " + why);
    } else if (arg == "--replay-cpu") {
      options.limits.cpu_s = Number(value(), 1, 3600, "--replay-cpu");
    } else if (arg == "--replay-time") {
      options.limits.wall_s = Number(value(), 1, 3600, "--replay-time");
    } else if (arg == "--replay-memory") {
      // The cast comes before the shift, which turns MiB into bytes: 1024 becomes 1,073,741,824. 0
      // stays 0, the value for no limit.
      options.limits.memory_bytes =
          static_cast<size_t>(Number(value(), 0, 1 << 20, "--replay-memory")) << 20;
    } else {
      UsageError("unknown option " + arg);
    }
  }
  // Worked out after the loop so that --parallel counts wherever it stands: --parallel 8 alone
  // gives 32, while --queue 0 stays 0.
  options.queue = queue >= 0 ? queue : 4 * options.parallel;
  if (options.limits.program.empty()) {
    std::error_code ec;
    // If the link cannot be read, `self` is empty and the program becomes plain "vorkat", which
    // the check below looks up in the current folder.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.limits.program = (self.parent_path() / "vorkat").string();
  }
  if (access(options.limits.program.c_str(), X_OK) != 0)
    UsageError("the game's program " + options.limits.program + " cannot be run (--game FILE)");
  // Fixes the path against the folder the service was started in, so a later change of folder
  // cannot make it point elsewhere.
  options.limits.program = std::filesystem::absolute(options.limits.program).string();

  std::string why;
  std::unique_ptr<scores::Store> store;
  // Only these two prefixes choose PostgreSQL; any other text goes to SQLite as it is.
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    store = scores::OpenPostgresStore(database, options.parallel + 4, &why);
  } else {
    store = scores::OpenSqliteStore(database, &why);
  }
  if (!store) {
    std::fprintf(stderr, "vorkat-scores: %s: %s\n", database.c_str(), why.c_str());
    return 1;
  }
  // The store is passed by reference and stays owned here, so it is closed only after the service
  // has returned.
  return scores::RunService(*store, options);
}
