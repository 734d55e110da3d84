// Where the shared table keeps its games: an SQLite file or a PostgreSQL database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores {

// One stored game as the table shows it.
struct Entry {
  int64_t id = 0;
  int64_t rank = 0;  // 1 for the best game (of all games, or of its options in a table)
  std::string name;  // UTF-8, as the game's own table shows it
  int points = 0;
  int lines = 0;
  int level = 0;
  int bodyCount = 0;
  std::string options;    // MUSIC BOMBS ARMY ACIDRAIN as digits 1 (on) or 2 (off): "1111"
  std::string submitted;  // UTC, 2026-12-21T09:30:00Z
};

// A game that passed its replay, ready to be stored.
struct NewGame {
  std::string digest;  // SHA-256 of the recording, in hex: the same recording is stored once
  Entry entry;         // id, rank and submitted are set by the store
  std::string recording;
};

class Store {
 public:
  virtual ~Store() = default;
  // Stores the game unless its recording is there already; gives the stored entry (with its
  // rank among all games) and whether it is new. nullopt and why when the database fails.
  virtual std::optional<Entry> Add(const NewGame& game, bool& created, std::string* why) = 0;
  // The entry whose recording has this digest (nullopt: none; `why` set when the database fails).
  virtual std::optional<Entry> FindDigest(const std::string& digest, std::string* why) = 0;
  // The best `limit` games, of all options ("") or of one set; ranks count within that set.
  virtual std::optional<std::vector<Entry>> Table(int limit, const std::string& options,
                                                  std::string* why) = 0;
  // The recording of a stored game (nullopt: no such game, or `why` when the database fails).
  virtual std::optional<std::string> Recording(int64_t id, std::string* why) = 0;
};

// Opens (creating and migrating the schema) an SQLite file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* why);
// Connects to PostgreSQL (a postgresql:// address) and creates or migrates the schema; any
// number of services may share one database.
std::unique_ptr<Store> OpenPostgresStore(const std::string& address, int connections,
                                         std::string* why);

// The schema version this service reads and writes.
constexpr int kSchemaVersion = 1;

}  // namespace scores
