// SQLite behind the score store. Every value reaches SQL as a bound parameter, never as text
// pasted into a statement; each change is one transaction, so a crash leaves the old state or
// the new one.
#include "score_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "server_log.h"

namespace ku_score_server {

namespace {

constexpr char kSchema[] =
    "PRAGMA foreign_keys = ON;"
    "CREATE TABLE IF NOT EXISTS accounts("
    "  id INTEGER PRIMARY KEY,"
    "  name TEXT NOT NULL UNIQUE,"
    "  password_hash TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS best_records("
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  table_id INTEGER NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  record_line TEXT NOT NULL,"
    "  values_line TEXT NOT NULL,"
    "  arrival INTEGER NOT NULL,"
    "  PRIMARY KEY(account_id, table_id));"
    "CREATE INDEX IF NOT EXISTS best_records_by_table"
    "  ON best_records(table_id, score DESC, arrival);"
    // Added after the tables above: a database made before it gains it empty at its next start.
    "CREATE TABLE IF NOT EXISTS known_networks("
    "  account_id INTEGER NOT NULL REFERENCES accounts(id),"
    "  network BLOB NOT NULL,"
    "  passed INTEGER NOT NULL,"
    "  PRIMARY KEY(account_id, network));";

// The columns by which accounts nobody used are forgotten, added to a database made before them
// with the values that keep its accounts for good: no time made, and passes as many as a used
// account's.
constexpr char kForgettingColumns[] =
    "ALTER TABLE accounts ADD COLUMN created INTEGER;"
    "ALTER TABLE accounts ADD COLUMN passes INTEGER NOT NULL DEFAULT 2;";
// An account is used once a check of its passed after the one that made it.
constexpr int64_t kUsedPasses = 2;
constexpr char kUnusedIndex[] =
    "CREATE INDEX IF NOT EXISTS accounts_unused ON accounts(created) WHERE passes < 2;";

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, const std::string& text) {
    if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int index, std::string_view bytes) {
    if (stmt_) sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                 SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
  // Ready to step again with new bindings.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
  }
  std::string Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok) WriteLogLine(std::string("database: ") + (message ? message : "error"));
  sqlite3_free(message);
  return ok;
}

// Whether table has column; false also when it cannot be read (*failed set).
bool HasColumn(sqlite3* db, const char* table, const char* column, bool* failed) {
  Statement info(db, (std::string("PRAGMA table_info(") + table + ")").c_str());
  int rc;
  bool found = false;
  while ((rc = info.Step()) == SQLITE_ROW) found = found || info.Text(1) == column;
  *failed = rc != SQLITE_DONE;
  return found;
}

// Adds the forgetting columns when the accounts lack them, under one write lock, so that two
// starts at once do not both add them.
bool AddForgettingColumns(sqlite3* db) {
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  bool failed = false;
  const bool has = HasColumn(db, "accounts", "passes", &failed);
  if (failed || (!has && !Exec(db, kForgettingColumns)) || !Exec(db, kUnusedIndex) ||
      !Exec(db, "COMMIT")) {
    Exec(db, "ROLLBACK");
    return false;
  }
  return true;
}

// Takes group and other access away from path and the journals beside it, when they have any;
// the note for the log, or the empty text when nothing changed.
std::string MakeOwnersAlone(const std::string& path) {
  std::string note;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::string file = path + suffix;
    struct stat s {};
    if (stat(file.c_str(), &s) != 0 || (s.st_mode & 077) == 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
    if (!note.empty()) note += "; ";
    if (chmod(file.c_str(), s.st_mode & 0700) == 0) {
      note += file + " was open to others (mode " + mode + "): made readable by its owner only";
    } else {
      note += file + " is open to others (mode " + mode + ") and cannot be changed: " +
              std::strerror(errno);
    }
  }
  return note;
}

}  // namespace

ScoreStore::~ScoreStore() { Close(); }

bool ScoreStore::Open(const std::string& path, std::string* error, std::string* note) {
  Close();
  // The file holds password hashes: readable by its owner only, like the game's score file.
  // SQLite gives its journal and WAL files the mode of the database file.
  if (path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    const std::string changed = MakeOwnersAlone(path);
    if (note != nullptr) *note = changed;
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    return false;
  }
  // Another process holding the file briefly (a backup, the sqlite3 shell) is waited for.
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(db_, kSchema) || !AddForgettingColumns(db_)) {
    *error = "cannot set up the tables in " + path + ": " + sqlite3_errmsg(db_);
    Close();
    return false;
  }
  // One scan at the start; from then on the counter is kept.
  Statement latest(db_, "SELECT COALESCE(MAX(arrival), 0) FROM best_records");
  if (latest.Step() != SQLITE_ROW) {
    *error = "cannot read the records in " + path + ": " + sqlite3_errmsg(db_);
    Close();
    return false;
  }
  last_arrival_ = latest.Int(0);
  Statement passed(db_, "SELECT COALESCE(MAX(passed), 0) FROM known_networks");
  if (passed.Step() != SQLITE_ROW) {
    *error = "cannot read the known networks in " + path + ": " + sqlite3_errmsg(db_);
    Close();
    return false;
  }
  last_passed_ = passed.Int(0);
  return true;
}

std::string ScoreStore::LastError() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "the database is not open";
}

void ScoreStore::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool ScoreStore::FindAccount(const std::string& name, std::string* hash, bool* failed,
                             int64_t* id) {
  Statement find(db_, "SELECT password_hash, id FROM accounts WHERE name = ?1");
  const int rc = find.Bind(1, name).Step();
  if (failed != nullptr) *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
  if (rc != SQLITE_ROW) return false;
  *hash = find.Text(0);
  if (id != nullptr) *id = find.Int(1);
  return true;
}

StoreResult ScoreStore::AddAccount(const std::string& name, const std::string& password_hash,
                                   int64_t created, int64_t* id) {
  // Above every id there is and every id given out since the store opened.
  Statement add(db_,
                "INSERT INTO accounts(id, name, password_hash, created, passes)"
                " VALUES(MAX(COALESCE((SELECT MAX(id) FROM accounts), 0), ?5) + 1,"
                "        ?1, ?2, NULLIF(?3, 0), ?4)");
  const int64_t passes = created == 0 ? kUsedPasses : 1;
  const int rc = add.Bind(1, name)
                     .Bind(2, password_hash)
                     .Bind(3, created)
                     .Bind(4, passes)
                     .Bind(5, last_account_)
                     .Step();
  if (rc == SQLITE_DONE) {
    last_account_ = sqlite3_last_insert_rowid(db_);
    if (id != nullptr) *id = last_account_;
    return StoreResult::Done;
  }
  if (rc == SQLITE_CONSTRAINT) return StoreResult::Unchanged;
  return StoreResult::Failed;
}

StoreResult ScoreStore::KeepBest(int64_t account, int table, const BestRecord& record) {
  // One statement does the test and the write, so no second writer can slip in between: the
  // upsert replaces a stored best only when the new score is higher.
  Statement keep(db_,
                 "INSERT INTO best_records"
                 "  (account_id, table_id, score, record_line, values_line, arrival)"
                 " SELECT id, ?2, ?3, ?4, ?5, ?6 FROM accounts WHERE id = ?1"
                 " ON CONFLICT(account_id, table_id) DO UPDATE SET"
                 "  score = excluded.score, record_line = excluded.record_line,"
                 "  values_line = excluded.values_line, arrival = excluded.arrival"
                 " WHERE excluded.score > best_records.score");
  keep.Bind(1, account).Bind(2, static_cast<int64_t>(table)).Bind(3, record.score);
  keep.Bind(4, record.record_line).Bind(5, record.values_line).Bind(6, last_arrival_ + 1);
  if (keep.Step() != SQLITE_DONE) return StoreResult::Failed;
  if (sqlite3_changes(db_) == 0) {
    // A best that stays higher, told apart from an account that is gone.
    Statement there(db_, "SELECT 1 FROM accounts WHERE id = ?1");
    const int rc = there.Bind(1, account).Step();
    if (rc == SQLITE_ROW) return StoreResult::Unchanged;
    return rc == SQLITE_DONE ? StoreResult::NoAccount : StoreResult::Failed;
  }
  ++last_arrival_;
  // A record keeps its account for good; most are marked used by their check already.
  Statement used(db_, "UPDATE accounts SET passes = ?2 WHERE id = ?1 AND passes < ?2");
  if (used.Bind(1, account).Bind(2, kUsedPasses).Step() != SQLITE_DONE) {
    WriteLogLine("database: " + LastError());
  }
  return StoreResult::Done;
}

StoreResult ScoreStore::KeepNetwork(int64_t account, const std::string& network, size_t keep,
                                    std::vector<std::string>* dropped, bool used) {
  // One transaction, so a crash never leaves a player more networks than its bound.
  if (!Exec(db_, "BEGIN IMMEDIATE")) return StoreResult::Failed;
  const auto fail = [this] {
    Exec(db_, "ROLLBACK");
    return StoreResult::Failed;
  };
  Statement add(db_,
                "INSERT INTO known_networks(account_id, network, passed)"
                " SELECT id, ?2, ?3 FROM accounts WHERE id = ?1"
                " ON CONFLICT(account_id, network) DO UPDATE SET passed = excluded.passed");
  const std::string_view blob = network;
  add.Bind(1, account).BindBlob(2, blob).Bind(3, last_passed_ + 1);
  if (add.Step() != SQLITE_DONE) return fail();
  if (sqlite3_changes(db_) == 0) {
    Exec(db_, "ROLLBACK");
    return StoreResult::NoAccount;
  }
  if (used) {
    Statement mark(db_, "UPDATE accounts SET passes = MAX(passes, ?2) WHERE id = ?1");
    if (mark.Bind(1, account).Bind(2, kUsedPasses).Step() != SQLITE_DONE) return fail();
  }
  Statement old(db_,
                "SELECT network FROM known_networks WHERE account_id = ?1"
                " ORDER BY passed DESC LIMIT -1 OFFSET ?2");
  old.Bind(1, account).Bind(2, static_cast<int64_t>(keep));
  std::vector<std::string> gone;
  int rc;
  while ((rc = old.Step()) == SQLITE_ROW) gone.push_back(old.Blob(0));
  if (rc != SQLITE_DONE) return fail();
  for (const std::string& g : gone) {
    Statement drop(db_, "DELETE FROM known_networks WHERE account_id = ?1 AND network = ?2");
    if (drop.Bind(1, account).BindBlob(2, g).Step() != SQLITE_DONE) return fail();
  }
  if (!Exec(db_, "COMMIT")) return fail();
  ++last_passed_;
  if (dropped != nullptr) *dropped = std::move(gone);
  return StoreResult::Done;
}

int64_t ScoreStore::ForgetUnused(int64_t made_before, int64_t most,
                                 const std::function<void(const std::vector<int64_t>&)>& before,
                                 Forgotten* out) {
  if (most <= 0) return 0;
  if (!Exec(db_, "BEGIN IMMEDIATE")) return -1;
  const auto fail = [this] {
    Exec(db_, "ROLLBACK");
    return int64_t{-1};
  };
  // Along the index of unused accounts, oldest first; a stored record keeps an account whatever
  // its passes say.
  Statement unused(db_,
                   "SELECT id, name FROM accounts WHERE passes < ?3 AND created < ?1"
                   " AND NOT EXISTS (SELECT 1 FROM best_records b WHERE b.account_id = accounts.id)"
                   " ORDER BY created, id LIMIT ?2");
  unused.Bind(1, made_before).Bind(2, most).Bind(3, kUsedPasses);
  std::vector<int64_t> ids;
  std::vector<std::string> names;
  int rc;
  while ((rc = unused.Step()) == SQLITE_ROW) {
    ids.push_back(unused.Int(0));
    names.push_back(unused.Text(1));
  }
  if (rc != SQLITE_DONE) return fail();
  if (ids.empty()) {
    Exec(db_, "ROLLBACK");
    return 0;
  }
  if (before) before(ids);
  std::vector<std::string> gone;
  Statement list(db_, "SELECT network FROM known_networks WHERE account_id = ?1");
  Statement drop_networks(db_, "DELETE FROM known_networks WHERE account_id = ?1");
  Statement drop(db_, "DELETE FROM accounts WHERE id = ?1");
  for (const int64_t id : ids) {
    list.Reset();
    list.Bind(1, id);
    while ((rc = list.Step()) == SQLITE_ROW) gone.push_back(list.Blob(0));
    if (rc != SQLITE_DONE) return fail();
    drop_networks.Reset();
    drop.Reset();
    if (drop_networks.Bind(1, id).Step() != SQLITE_DONE || drop.Bind(1, id).Step() != SQLITE_DONE) {
      return fail();
    }
  }
  if (!Exec(db_, "COMMIT")) return fail();
  if (out != nullptr) {
    out->accounts.insert(out->accounts.end(), ids.begin(), ids.end());
    out->names.insert(out->names.end(), names.begin(), names.end());
    out->networks.insert(out->networks.end(), gone.begin(), gone.end());
  }
  return static_cast<int64_t>(ids.size());
}

int64_t ScoreStore::CountUnused() {
  // Along the partial index of unused accounts, whose entries are those with passes below it.
  Statement count(db_,
                  "SELECT COUNT(*) FROM accounts INDEXED BY accounts_unused"
                  " WHERE passes < 2 AND created IS NOT NULL");
  return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
}

bool ScoreStore::EachAccountName(const std::function<void(const std::string&)>& each) {
  Statement list(db_, "SELECT name FROM accounts");
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) each(list.Text(0));
  return rc == SQLITE_DONE;
}

std::vector<std::string> ScoreStore::KnownNetworks(bool* failed) {
  Statement list(db_, "SELECT network FROM known_networks");
  std::vector<std::string> known;
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) known.push_back(list.Blob(0));
  *failed = rc != SQLITE_DONE;
  return known;
}

std::vector<int> ScoreStore::TableIds(bool* failed) {
  // Each step jumps along the table index to the next table, rather than reading every record.
  Statement list(db_,
                 "WITH RECURSIVE ids(id) AS ("
                 "  SELECT MIN(table_id) FROM best_records"
                 "  UNION ALL"
                 "  SELECT (SELECT MIN(table_id) FROM best_records WHERE table_id > ids.id)"
                 "  FROM ids WHERE ids.id IS NOT NULL)"
                 " SELECT id FROM ids WHERE id IS NOT NULL");
  std::vector<int> ids;
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) ids.push_back(static_cast<int>(list.Int(0)));
  *failed = rc != SQLITE_DONE;
  return ids;
}

bool ScoreStore::CountOtherTables(const std::set<int>& kept, int64_t* tables, int64_t* records) {
  // The ids between two kept ones are counted range by range along the table index, so the
  // records of the kept tables, which may be millions, are never walked.
  Statement count(db_,
                  "SELECT COUNT(DISTINCT table_id), COUNT(*) FROM best_records"
                  " WHERE table_id BETWEEN ?1 AND ?2");
  *tables = *records = 0;
  int64_t from = std::numeric_limits<int64_t>::min();
  const auto count_to = [&](int64_t to) {
    if (from > to) return true;
    count.Reset();
    count.Bind(1, from).Bind(2, to);
    if (count.Step() != SQLITE_ROW) return false;
    *tables += count.Int(0);
    *records += count.Int(1);
    return true;
  };
  for (const int id : kept) {
    if (!count_to(static_cast<int64_t>(id) - 1)) return false;
    from = static_cast<int64_t>(id) + 1;
  }
  return count_to(std::numeric_limits<int64_t>::max());
}

std::vector<BestRecord> ScoreStore::Table(int table, int limit, bool* failed) {
  Statement list(db_,
                 "SELECT score, record_line, values_line FROM best_records"
                 " WHERE table_id = ?1 ORDER BY score DESC, arrival LIMIT ?2");
  list.Bind(1, static_cast<int64_t>(table)).Bind(2, static_cast<int64_t>(limit));
  std::vector<BestRecord> records;
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) {
    records.push_back({list.Int(0), list.Text(1), list.Text(2)});
  }
  if (failed != nullptr) *failed = rc != SQLITE_DONE;
  return records;
}

}  // namespace ku_score_server
