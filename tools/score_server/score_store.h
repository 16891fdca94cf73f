// The score server's lasting data in one SQLite database: the accounts (name, password hash, and
// when and how much they were used, so that accounts nobody used can be forgotten),
// each player's best record per table, and the networks each player logged in from (keyed
// hashes only, see client_network.h). A file database keeps everything across restarts;
// ":memory:" gives a private one that ends with the store, for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// NoAccount: the account a write was meant for is no longer there (it was forgotten).
enum class StoreResult { Done, Unchanged, Failed, NoAccount };

// What a forgetting took away, for the caches that answer for those accounts: their ids, names
// and networks (as KnownNetworks lists them).
struct Forgotten {
  std::vector<int64_t> accounts;
  std::vector<std::string> names;
  std::vector<std::string> networks;
};

class ScoreStore {
 public:
  ScoreStore() = default;
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  // Opens (creating when needed) the database at path; false with *error set when it cannot:
  // another store holds it (in this process or another: one server per database), it is not
  // a database of this server's schema or of an earlier version of it (then it is left as it
  // was), or it cannot be written. A file that others could read is made its owner's alone,
  // and *note (when given) says so. A file database is kept in write-ahead-log mode.
  bool Open(const std::string& path, std::string* error, std::string* note = nullptr);
  void Close();
  bool is_open() const { return db_ != nullptr; }
  // SQLite's message for the last failed call, for the operator's log: the failure's own, also
  // when the call rolled its transaction back after it.
  std::string LastError() const;

  // The stored password hash of name into *hash and its account's id into *id (when given);
  // false when no such account exists, or when the database cannot be read (then *failed is
  // set, when given). An id is never given to two accounts while the store is open, so a cache
  // that remembers one answers for that account alone, never for one made later under its name.
  bool FindAccount(const std::string& name, std::string* hash, bool* failed = nullptr,
                   int64_t* id = nullptr);
  // Done when the account was created (its id into *id, when given), Unchanged when the name is
  // taken already. An account made at created (seconds of the system clock) may be forgotten
  // while unused; one made with created 0 (seeded by the operator, or by a test) is kept for
  // good. The check that made an account counts as its first pass: it is used from its next.
  StoreResult AddAccount(const std::string& name, const std::string& password_hash,
                         int64_t created = 0, int64_t* id = nullptr);
  // Forgets, oldest first, at most `most` accounts made before made_before (seconds of the
  // system clock) that never stored a record and never passed a check after the one that made
  // them, with their networks: how many went (what went into *out), or -1 when the database
  // failed (then none did). before(ids) is called with the chosen ones before they are removed,
  // so that whatever answers for them stops before they are gone.
  int64_t ForgetUnused(int64_t made_before, int64_t most,
                       const std::function<void(const std::vector<int64_t>&)>& before,
                       Forgotten* out);
  // How many accounts could be forgotten as unused (made at a time, with no check passed after
  // the one that made them); -1 when the database cannot be read.
  int64_t CountUnused();
  // Calls each(name) for every account; false when the database cannot be read.
  bool EachAccountName(const std::function<void(const std::string&)>& each);

  // Keeps record as account's best of table when it scores above the stored one (or none is
  // stored): Done when stored, Unchanged when the stored best stays, NoAccount when the account
  // is no longer there (nothing is stored then). A stored record makes the account used.
  StoreResult KeepBest(int64_t account, int table, const BestRecord& record);
  // The table's best records, highest score first (earlier arrivals first among equals); *failed
  // (when given) is set when the database cannot be read.
  std::vector<BestRecord> Table(int table, int limit, bool* failed = nullptr);
  // Every table that holds a record, in order.
  std::vector<int> TableIds(bool* failed);
  // How many tables other than those of kept hold records, and how many records they hold; false
  // when the database cannot be read. Only their records are read, not those of kept.
  bool CountOtherTables(const std::set<int>& kept, int64_t* tables, int64_t* records);

  // Keeps network (a player's network as KnownNetworks writes it) as the one account passed a
  // check from most recently, and drops the least recent beyond keep into *dropped (when
  // given): Done when kept, NoAccount when there is no such account. A check after the one that
  // made the account (used) makes it used: it is never forgotten from then on.
  StoreResult KeepNetwork(int64_t account, const std::string& network, size_t keep,
                          std::vector<std::string>* dropped, bool used = true);
  // Every player's networks.
  std::vector<std::string> KnownNetworks(bool* failed);

 private:
  // Keeps SQLite's message of the failure at hand, for a call that rolls back after it.
  void NoteError();

  sqlite3* db_ = nullptr;
  // Holds the database file's lock while the store is open.
  int lock_fd_ = -1;
  // The message NoteError kept; cleared by every call that may fail.
  std::string error_;
  // The arrival of the latest record: kept here, so a write never scans every record for it.
  int64_t last_arrival_ = 0;
  // The same for the latest network that passed a check.
  int64_t last_passed_ = 0;
  // The highest account id given out since the store opened: ids are never given twice, even
  // when the latest account is forgotten (SQLite would give its id again).
  int64_t last_account_ = 0;
};

}  // namespace ku_score_server
