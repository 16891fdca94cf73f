// The score server's lasting data in one SQLite database: the accounts (name, password hash, and
// when and how much they were used, so that accounts nobody used can be forgotten),
// each player's best record per table, and the networks each player logged in from (keyed
// hashes only, see client_network.h). A file database keeps everything across restarts;
// ":memory:" gives a private one that ends with the store, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace ku_score_server {

// One record of an online table as the game downloads it: its record line and values line.
struct BestRecord {
  int64_t score = 0;
  std::string record_line;
  std::string values_line;
};

enum class StoreResult { Done, Unchanged, Failed };

class ScoreStore {
 public:
  ScoreStore() = default;
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  // Opens (creating when needed) the database at path; false with *error set when it cannot.
  // A file that others could read is made its owner's alone, and *note (when given) says so.
  bool Open(const std::string& path, std::string* error, std::string* note = nullptr);
  void Close();
  bool is_open() const { return db_ != nullptr; }
  // SQLite's message for the last failed call, for the operator's log.
  std::string LastError() const;

  // The stored password hash of name into *hash; false when no such account exists, or when
  // the database cannot be read (then *failed is set, when given).
  bool FindAccount(const std::string& name, std::string* hash, bool* failed = nullptr);
  // Done when the account was created, Unchanged when the name is taken already. An account
  // made at created (seconds of the system clock) may be forgotten by ForgetUnused; one made
  // with created 0 (seeded by the operator, or by a test) is kept for good.
  StoreResult AddAccount(const std::string& name, const std::string& password_hash,
                         int64_t created = 0);
  // Forgets at most `most` accounts made before made_before (seconds of the system clock) that
  // never stored a record and never passed a check after the one that made them, with their
  // networks (into *networks, when given, as KnownNetworks lists them): how many went, or -1
  // when the database failed (then none did).
  int64_t ForgetUnused(int64_t made_before, int64_t most, std::vector<std::string>* networks);

  // Keeps record as name's best of table when it scores above the stored one (or none is
  // stored): Done when stored, Unchanged when the stored best stays.
  StoreResult KeepBest(const std::string& name, int table, const BestRecord& record);
  // The table's best records, highest score first (earlier arrivals first among equals); *failed
  // (when given) is set when the database cannot be read.
  std::vector<BestRecord> Table(int table, int limit, bool* failed = nullptr);
  // Every table that holds a record, in order.
  std::vector<int> TableIds(bool* failed);
  // How many tables other than those of kept hold records, and how many records they hold; false
  // when the database cannot be read. Only their records are read, not those of kept.
  bool CountOtherTables(const std::set<int>& kept, int64_t* tables, int64_t* records);

  // Keeps network (a player's network as KnownNetworks writes it) as the one name passed a
  // check from most recently (a check passed, which counts toward the account's use), and drops the least recent beyond keep into *dropped (when
  // given): Done when kept, Unchanged when there is no such account.
  StoreResult KeepNetwork(const std::string& name, const std::string& network, size_t keep,
                          std::vector<std::string>* dropped);
  // Every player's networks.
  std::vector<std::string> KnownNetworks(bool* failed);

 private:
  sqlite3* db_ = nullptr;
  // The arrival of the latest record: kept here, so a write never scans every record for it.
  int64_t last_arrival_ = 0;
  // The same for the latest network that passed a check.
  int64_t last_passed_ = 0;
};

}  // namespace ku_score_server
