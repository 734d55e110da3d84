// The shared table in PostgreSQL: a few connections per service, the schema migrated under a lock.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "scores/store.h"

namespace scores {

namespace {

// Taken by every service while it creates or migrates the schema, so that services starting
// together apply each migration once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7240815)";

// Entry v takes the schema from version v to v + 1. A new version is added at the end together
// with a higher kSchemaVersion; changing an entry does nothing for databases that have already
// passed it.
const char* const kMigrations[kSchemaVersion] = {
    "CREATE TABLE games ("
    " id BIGSERIAL PRIMARY KEY,"
    " digest TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " points INTEGER NOT NULL, lines INTEGER NOT NULL, level INTEGER NOT NULL,"
    " body_count INTEGER NOT NULL,"
    " options TEXT NOT NULL,"
    " submitted TEXT NOT NULL,"
    " recording BYTEA NOT NULL);"
    "CREATE INDEX games_by_points ON games (points DESC, id);"
    "CREATE INDEX games_by_options ON games (options, points DESC, id);",
};

// ReadEntry takes these by position, 0 to 7, so the order here and there must change together.
constexpr const char* kEntryColumns =
    "id, name, points, lines, level, body_count, options, submitted";
// Counts the games ahead of this one, plus one; of equal points the lower id is ahead. With 500
// points for id 1, 700 for id 2 and 500 for id 3, the ranks are 2, 1 and 3. This is the order
// Table sorts by.
constexpr const char* kRank =
    "(SELECT COUNT(*) FROM games AS better WHERE better.points > games.points"
    " OR (better.points = games.points AND better.id < games.id)) + 1";

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Needs a result in text format, since the numbers are parsed from strings. A NULL would arrive as
// an empty string and make stoi throw; the columns are all NOT NULL.
Entry ReadEntry(PGresult* r, int row) {
  Entry e;
  e.id = std::stoll(PQgetvalue(r, row, 0));
  e.name = PQgetvalue(r, row, 1);
  e.points = std::stoi(PQgetvalue(r, row, 2));
  e.lines = std::stoi(PQgetvalue(r, row, 3));
  e.level = std::stoi(PQgetvalue(r, row, 4));
  e.bodyCount = std::stoi(PQgetvalue(r, row, 5));
  e.options = PQgetvalue(r, row, 6);
  e.submitted = PQgetvalue(r, row, 7);
  return e;
}

class PostgresStore final : public Store {
 public:
  PostgresStore(std::string address, int connections)
      : address_(std::move(address)), max_(connections < 1 ? 1 : connections) {}
  // Closes only the idle connections, so no operation may still be holding one.
  ~PostgresStore() override {
    for (PGconn* c : idle_) PQfinish(c);
  }
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  // Runs everything in one transaction, so a failed step leaves the schema as it was. The advisory
  // lock lasts until that transaction ends, and the version is read only after it is taken: a
  // service that had to wait sees what the one before it did.
  bool Migrate(std::string* why) {
    Connection c(*this, why);
    if (!c) return false;
    if (!Ok(c.Exec("BEGIN"), PGRES_COMMAND_OK, c, why)) return false;
    bool ok = Ok(c.Exec(kMigrationLock), PGRES_TUPLES_OK, c, why) &&
              Ok(c.Exec("CREATE TABLE IF NOT EXISTS vorkat_schema (version INTEGER NOT NULL)"),
                 PGRES_COMMAND_OK, c, why);
    long version = 0;
    if (ok) {
      // MAX over an empty table is NULL, which would reach stol as an empty string; COALESCE makes
      // it 0.
      Result r = c.Exec("SELECT COALESCE(MAX(version), 0) FROM vorkat_schema");
      ok = Ok(r, PGRES_TUPLES_OK, c, why);
      if (ok) version = std::stol(PQgetvalue(r.get(), 0, 0));
    }
    if (ok && version > kSchemaVersion) {
      if (why)
        *why = "the database has schema version " + std::to_string(version) +
               ", newer than this service's " + std::to_string(kSchemaVersion);
      ok = false;
    }
    // A new database starts at version 0, runs entry 0 and records 1; the next start finds 1 and
    // skips the loop. PQexec accepts several statements in one string, which PQexecParams does
    // not.
    for (long v = version; ok && v < kSchemaVersion; ++v) {
      ok = Ok(c.Exec(kMigrations[v]), PGRES_COMMAND_OK, c, why) &&
           Ok(c.Exec(("INSERT INTO vorkat_schema VALUES (" + std::to_string(v + 1) + ")").c_str()),
              PGRES_COMMAND_OK, c, why);
    }
    // Ok stands first so that the ROLLBACK is sent even after a failure; the trailing `ok` then
    // keeps the result false.
    ok = Ok(c.Exec(ok ? "COMMIT" : "ROLLBACK"), PGRES_COMMAND_OK, c, why) && ok;
    return ok;
  }

  // Leaves duplicates to the UNIQUE digest: a conflict inserts nothing, and the read below returns
  // the older entry. No lookup beforehand could rule out another service inserting in between.
  std::optional<Entry> Add(const NewGame& game, bool& created, std::string* why) override {
    Connection c(*this, why);
    if (!c) return std::nullopt;
    const Entry& e = game.entry;
    const std::string points = std::to_string(e.points), lines = std::to_string(e.lines),
                      level = std::to_string(e.level), body = std::to_string(e.bodyCount);
    const char* values[] = {game.digest.c_str(), e.name.c_str(),       points.c_str(),
                            lines.c_str(),       level.c_str(),        body.c_str(),
                            e.options.c_str(),   game.recording.data()};
    // Only the recording is sent in binary, as it may hold zero bytes and so needs its length.
    // Lengths of text parameters are ignored; they end at their terminator.
    const int lengths[] = {0, 0, 0, 0, 0, 0, 0, static_cast<int>(game.recording.size())};
    const int formats[] = {0, 0, 0, 0, 0, 0, 0, 1};
    Result r(PQexecParams(c.get(),
                          "INSERT INTO games (digest, name, points, lines, level, body_count,"
                          " options, submitted, recording) VALUES ($1, $2, $3, $4, $5, $6, $7,"
                          " to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
                          " $8) ON CONFLICT (digest) DO NOTHING",
                          8, nullptr, values, lengths, formats, 0));
    if (!Ok(r, PGRES_COMMAND_OK, c, why)) return std::nullopt;
    // The count of inserted rows comes as text: "1" for a new game, "0" for a conflict.
    created = std::string(PQcmdTuples(r.get())) == "1";
    // Uses the connection already held. Calling FindDigest here would take a second one, and with
    // a pool of one it would wait forever.
    auto stored = Find(c, game.digest, why);
    if (!stored && why && why->empty()) *why = "the stored game cannot be read back";
    return stored;
  }

  std::optional<Entry> FindDigest(const std::string& digest, std::string* why) override {
    Connection c(*this, why);
    if (!c) return std::nullopt;
    return Find(c, digest, why);
  }

  std::optional<std::vector<Entry>> Table(int limit, const std::string& options,
                                          std::string* why) override {
    Connection c(*this, why);
    if (!c) return std::nullopt;
    const std::string limit_text = std::to_string(limit);
    // Both forms mention $2, so the same two parameters fit either statement.
    const std::string sql = std::string("SELECT ") + kEntryColumns + " FROM games" +
                            (options.empty() ? " WHERE $2 = ''" : " WHERE options = $2") +
                            " ORDER BY points DESC, id LIMIT $1";
    const char* values[] = {limit_text.c_str(), options.c_str()};
    Result r(PQexecParams(c.get(), sql.c_str(), 2, nullptr, values, nullptr, nullptr, 0));
    if (!Ok(r, PGRES_TUPLES_OK, c, why)) return std::nullopt;
    std::vector<Entry> entries;
    for (int row = 0; row < PQntuples(r.get()); ++row) {
      entries.push_back(ReadEntry(r.get(), row));
      entries.back().rank = row + 1;
    }
    return entries;
  }

  std::optional<std::string> Recording(int64_t id, std::string* why) override {
    Connection c(*this, why);
    if (!c) return std::nullopt;
    const std::string id_text = std::to_string(id);
    const char* values[] = {id_text.c_str()};
    // The last argument asks for a binary result, so the bytes arrive as stored and not in the
    // text form of BYTEA.
    Result r(PQexecParams(c.get(), "SELECT recording FROM games WHERE id = $1", 1, nullptr, values,
                          nullptr, nullptr, 1));
    if (!Ok(r, PGRES_TUPLES_OK, c, why)) return std::nullopt;
    // `why` stays untouched here, which is how the caller tells a missing game from a failed
    // query.
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(r.get(), 0, 0), static_cast<size_t>(PQgetlength(r.get(), 0, 0)));
  }

 private:
  // A connection from the pool for one operation; a broken one is closed, not returned.
  class Connection {
   public:
    Connection(PostgresStore& store, std::string* why) : store_(store), conn_(store.Take(why)) {}
    // Also runs when Take gave nothing; Give ignores a null.
    ~Connection() { store_.Give(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    explicit operator bool() const { return conn_ != nullptr; }
    PGconn* get() const { return conn_; }
    Result Exec(const char* sql) { return Result(PQexec(conn_, sql)); }

   private:
    PostgresStore& store_;
    PGconn* conn_;
  };

  static bool Ok(const Result& r, ExecStatusType want, const Connection& c, std::string* why) {
    if (r && PQresultStatus(r.get()) == want) return true;
    if (why) {
      // libpq may return no result at all, for instance when out of memory; the message is then on
      // the connection.
      const char* message = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c.get());
      *why = message && *message ? message : "the database failed";
      while (!why->empty() && why->back() == '\n') why->pop_back();
    }
    return false;
  }

  std::optional<Entry> Find(Connection& c, const std::string& digest, std::string* why) {
    const std::string sql =
        std::string("SELECT ") + kEntryColumns + ", " + kRank + " FROM games WHERE digest = $1";
    const char* values[] = {digest.c_str()};
    Result r(PQexecParams(c.get(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    if (!Ok(r, PGRES_TUPLES_OK, c, why)) return std::nullopt;
    if (PQntuples(r.get()) == 0) return std::nullopt;
    Entry e = ReadEntry(r.get(), 0);
    e.rank = std::stoll(PQgetvalue(r.get(), 0, 8));
    return e;
  }

  // Prefers an idle connection, opens one while fewer than max_ exist and otherwise waits without
  // a time limit. Returns null, with the reason in `why`, when connecting fails.
  PGconn* Take(std::string* why) {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
      PGconn* c = idle_.back();
      idle_.pop_back();
      return c;
    }
    // Counted before the lock is dropped, so that other threads cannot open more than max_
    // meanwhile. Connecting may take long, and without the lock others can still return and take
    // connections.
    ++open_;
    lock.unlock();
    PGconn* c = PQconnectdb(address_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      if (why) {
        *why = PQerrorMessage(c);
        while (!why->empty() && why->back() == '\n') why->pop_back();
      }
      // Even a failed connection has to be freed with PQfinish.
      PQfinish(c);
      lock.lock();
      --open_;
      // The place is free again, so one waiting thread may try to connect itself.
      free_.notify_one();
      return nullptr;
    }
    // The server's notices ("already exists, skipping") are no news for the service's log.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
  }

  void Give(PGconn* c) {
    if (!c) return;
    std::lock_guard lock(mutex_);
    // A connection left inside a transaction would carry it into the next operation, so it is
    // closed like a broken one.
    if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
      idle_.push_back(c);
    } else {
      PQfinish(c);
      --open_;
    }
    // Either branch lets one waiter go on: there is an idle connection, or room to open another.
    free_.notify_one();
  }

  std::string address_;
  int max_;
  // Counts the idle connections, those lent out and those being opened; it stays at or below max_.
  int open_ = 0;
  std::vector<PGconn*> idle_;
  std::mutex mutex_;
  std::condition_variable free_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& address, int connections,
                                         std::string* why) {
  auto store = std::make_unique<PostgresStore>(address, connections);
  if (!store->Migrate(why)) return nullptr;
  return store;
}

}  // namespace scores
