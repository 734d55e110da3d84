// The shared table in an SQLite file: one connection, WAL, the schema migrated at open.
#include <sqlite3.h>

#include <mutex>

#include "scores/store.h"

namespace scores {

namespace {

// Each schema version's statements, applied in order to reach it.
const char* const kMigrations[kSchemaVersion] = {
    "CREATE TABLE games ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " digest TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL,"
    " points INTEGER NOT NULL, lines INTEGER NOT NULL, level INTEGER NOT NULL,"
    " body_count INTEGER NOT NULL,"
    " options TEXT NOT NULL,"
    " submitted TEXT NOT NULL,"
    " recording BLOB NOT NULL);"
    "CREATE INDEX games_by_points ON games (points DESC, id);"
    "CREATE INDEX games_by_options ON games (options, points DESC, id);",
};

// ReadEntry relies on this order, columns 0 to 7; FindLocked appends the rank as column 8.
const char* const kEntryColumns = "id, name, points, lines, level, body_count, options, submitted";

// Owns one prepared statement for the length of a scope. Check ok() before binding, and read
// columns only after Step has returned SQLITE_ROW. Parameters count from 1, columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  void Bind(int i, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void Bind(int i, int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  int Step() { return sqlite3_step(stmt_); }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  // Takes the length from SQLite instead of looking for a terminator, so a recording with zero
  // bytes comes back whole. The pointer is null for NULL and for an empty blob; both give an empty
  // string. The copy is needed because the next Step invalidates the pointer.
  std::string Text(int col) {
    const void* data = sqlite3_column_blob(stmt_, col);
    const int size = sqlite3_column_bytes(stmt_, col);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                : std::string();
  }
  Entry ReadEntry() {
    Entry e;
    e.id = Int(0);
    e.name = Text(1);
    e.points = static_cast<int>(Int(2));
    e.lines = static_cast<int>(Int(3));
    e.level = static_cast<int>(Int(4));
    e.bodyCount = static_cast<int>(Int(5));
    e.options = Text(6);
    e.submitted = Text(7);
    return e;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // An open statement would keep the connection from closing; each method's Statement is finalized
  // before the method returns.
  ~SqliteStore() override { sqlite3_close(db_); }
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool Migrate(std::string* why) {
    // Has to come before BEGIN, as the journal mode cannot change to WAL inside a transaction.
    if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", why)) return false;
    // IMMEDIATE takes the write lock now and not at the first write, so two processes opening the
    // file together cannot both read the old version and migrate it.
    if (!Exec("BEGIN IMMEDIATE", why)) return false;
    bool ok = Exec("CREATE TABLE IF NOT EXISTS vorkat_schema (version INTEGER NOT NULL)", why);
    int64_t version = 0;
    if (ok) {
      Statement s(db_, "SELECT MAX(version) FROM vorkat_schema");
      // MAX over an empty table still gives a row, holding NULL, which reads as 0: a new file
      // starts there.
      if (s.ok() && s.Step() == SQLITE_ROW) version = s.Int(0);
    }
    if (ok && version > kSchemaVersion) {
      if (why)
        *why = "the database has schema version " + std::to_string(version) +
               ", newer than this service's " + std::to_string(kSchemaVersion);
      ok = false;
    }
    // Each step records the version it reached. From 0 with kSchemaVersion 1, entry 0 runs and 1
    // is inserted; at the next start the loop has nothing to do.
    for (int64_t v = version; ok && v < kSchemaVersion; ++v) {
      ok = Exec(kMigrations[v], why) &&
           Exec(("INSERT INTO vorkat_schema VALUES (" + std::to_string(v + 1) + ")").c_str(), why);
    }
    Exec(ok ? "COMMIT" : "ROLLBACK", nullptr);
    return ok;
  }

  // Holds the mutex from the insert to the read, so the change count and the error text belong to
  // this call and not to another thread's.
  std::optional<Entry> Add(const NewGame& game, bool& created, std::string* why) override {
    std::lock_guard lock(mutex_);
    Statement insert(db_,
                     "INSERT INTO games (digest, name, points, lines, level, body_count, options,"
                     " submitted, recording) VALUES (?, ?, ?, ?, ?, ?, ?,"
                     " strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?) ON CONFLICT (digest) DO NOTHING");
    if (!insert.ok()) return Fail(why);
    const Entry& e = game.entry;
    insert.Bind(1, game.digest);
    insert.Bind(2, e.name);
    insert.Bind(3, int64_t{e.points});
    insert.Bind(4, int64_t{e.lines});
    insert.Bind(5, int64_t{e.level});
    insert.Bind(6, int64_t{e.bodyCount});
    insert.Bind(7, e.options);
    insert.BindBlob(8, game.recording);
    if (insert.Step() != SQLITE_DONE) return Fail(why);
    // A conflict on the digest inserts nothing and leaves the count at 0; the entry read next is
    // then the older one.
    created = sqlite3_changes(db_) > 0;
    auto stored = FindLocked(game.digest, why);
    if (!stored && why && why->empty()) *why = "the stored game cannot be read back";
    return stored;
  }

  std::optional<Entry> FindDigest(const std::string& digest, std::string* why) override {
    std::lock_guard lock(mutex_);
    return FindLocked(digest, why);
  }

  std::optional<std::vector<Entry>> Table(int limit, const std::string& options,
                                          std::string* why) override {
    std::lock_guard lock(mutex_);
    const std::string sql = std::string("SELECT ") + kEntryColumns + " FROM games" +
                            (options.empty() ? "" : " WHERE options = ?") +
                            " ORDER BY points DESC, id LIMIT ?";
    Statement s(db_, sql.c_str());
    if (!s.ok()) {
      Fail(why);
      return std::nullopt;
    }
    int i = 1;
    // The number of parameters varies: with a set given, the options are 1 and the limit 2;
    // without one, the limit is 1.
    if (!options.empty()) s.Bind(i++, options);
    s.Bind(i, int64_t{limit});
    std::vector<Entry> entries;
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW) {
      entries.push_back(s.ReadEntry());
      entries.back().rank = static_cast<int64_t>(entries.size());
    }
    // The loop ends on an error as well as after the last row; rows read before an error are
    // dropped, not passed off as the whole table.
    if (rc != SQLITE_DONE) {
      Fail(why);
      return std::nullopt;
    }
    return entries;
  }

  std::optional<std::string> Recording(int64_t id, std::string* why) override {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT recording FROM games WHERE id = ?");
    if (!s.ok()) return FailText(why);
    s.Bind(1, id);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) return s.Text(0);
    if (rc != SQLITE_DONE) return FailText(why);
    // No such game: `why` is left alone, unlike in the failures above.
    return std::nullopt;
  }

 private:
  // The caller must hold the mutex already. It is not recursive, so Add calls this and not
  // FindDigest.
  std::optional<Entry> FindLocked(const std::string& digest, std::string* why) {
    Statement s(db_, (std::string("SELECT ") + kEntryColumns +
                      ", (SELECT COUNT(*) FROM games AS better WHERE better.points > games.points"
                      " OR (better.points = games.points AND better.id < games.id)) + 1"
                      " FROM games WHERE digest = ?")
                         .c_str());
    if (!s.ok()) return Fail(why);
    s.Bind(1, digest);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) {
      Entry e = s.ReadEntry();
      e.rank = s.Int(8);
      return e;
    }
    if (rc != SQLITE_DONE) return Fail(why);
    return std::nullopt;
  }

  bool Exec(const char* sql, std::string* why) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The text is copied into `why` before it is freed below; the message can be null, and then
    // the connection's own error text serves.
    if (why) *why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }

  // Returns nullopt_t, which converts to an optional of any type. Call it right after the failure,
  // since a later call on the connection replaces the message.
  std::nullopt_t Fail(std::string* why) {
    if (why) *why = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  std::optional<std::string> FailText(std::string* why) {
    Fail(why);
    return std::nullopt;
  }

  sqlite3* db_;
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    if (why) *why = db ? sqlite3_errmsg(db) : "cannot open";
    // SQLite usually hands out a connection even when opening fails, so it is closed here, after
    // its message has been read.
    sqlite3_close(db);
    return nullptr;
  }
  // Set before Migrate, whose BEGIN IMMEDIATE may meet another process's lock; it then retries for
  // up to 10 seconds instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  auto store = std::make_unique<SqliteStore>(db);
  // From here on the store owns the connection, so an early return closes it.
  if (!store->Migrate(why)) return nullptr;
  return store;
}

}  // namespace scores
