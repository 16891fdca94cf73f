// SQLite behind the score store. Every value reaches SQL as a bound parameter, never as text
// pasted into a statement; each change is one transaction, so a crash leaves the old state or
// the new one.
#include "score_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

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
    "  ON best_records(table_id, score DESC, arrival);";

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
  Statement& Bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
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
  if (!ok) std::fprintf(stderr, "score_server: database: %s\n", message ? message : "error");
  sqlite3_free(message);
  return ok;
}

}  // namespace

ScoreStore::~ScoreStore() { Close(); }

bool ScoreStore::Open(const std::string& path, std::string* error) {
  Close();
  // The file holds password hashes: readable by its owner only, like the game's score file.
  // SQLite gives its journal and WAL files the mode of the database file.
  if (path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    return false;
  }
  // Another process holding the file briefly (a backup, the sqlite3 shell) is waited for.
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(db_, kSchema)) {
    *error = "cannot set up the tables in " + path + ": " + sqlite3_errmsg(db_);
    Close();
    return false;
  }
  return true;
}

std::string ScoreStore::LastError() const {
  return db_ != nullptr ? sqlite3_errmsg(db_) : "the database is not open";
}

void ScoreStore::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool ScoreStore::FindAccount(const std::string& name, std::string* hash, bool* failed) {
  Statement find(db_, "SELECT password_hash FROM accounts WHERE name = ?1");
  const int rc = find.Bind(1, name).Step();
  if (failed != nullptr) *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
  if (rc != SQLITE_ROW) return false;
  *hash = find.Text(0);
  return true;
}

StoreResult ScoreStore::AddAccount(const std::string& name, const std::string& password_hash) {
  Statement add(db_, "INSERT INTO accounts(name, password_hash) VALUES(?1, ?2)");
  const int rc = add.Bind(1, name).Bind(2, password_hash).Step();
  if (rc == SQLITE_DONE) return StoreResult::Done;
  if (rc == SQLITE_CONSTRAINT) return StoreResult::Unchanged;
  return StoreResult::Failed;
}

StoreResult ScoreStore::KeepBest(const std::string& name, int table, const BestRecord& record) {
  // One statement does the test and the write, so no second writer can slip in between: the
  // upsert replaces a stored best only when the new score is higher.
  Statement keep(db_,
                 "INSERT INTO best_records"
                 "  (account_id, table_id, score, record_line, values_line, arrival)"
                 " SELECT id, ?2, ?3, ?4, ?5,"
                 "  (SELECT COALESCE(MAX(arrival), 0) + 1 FROM best_records)"
                 " FROM accounts WHERE name = ?1"
                 " ON CONFLICT(account_id, table_id) DO UPDATE SET"
                 "  score = excluded.score, record_line = excluded.record_line,"
                 "  values_line = excluded.values_line, arrival = excluded.arrival"
                 " WHERE excluded.score > best_records.score");
  keep.Bind(1, name).Bind(2, static_cast<int64_t>(table)).Bind(3, record.score);
  keep.Bind(4, record.record_line).Bind(5, record.values_line);
  if (keep.Step() != SQLITE_DONE) return StoreResult::Failed;
  return sqlite3_changes(db_) > 0 ? StoreResult::Done : StoreResult::Unchanged;
}

std::vector<BestRecord> ScoreStore::Table(int table, int limit) {
  Statement list(db_,
                 "SELECT score, record_line, values_line FROM best_records"
                 " WHERE table_id = ?1 ORDER BY score DESC, arrival LIMIT ?2");
  list.Bind(1, static_cast<int64_t>(table)).Bind(2, static_cast<int64_t>(limit));
  std::vector<BestRecord> records;
  while (list.Step() == SQLITE_ROW) records.push_back({list.Int(0), list.Text(1), list.Text(2)});
  return records;
}

}  // namespace ku_score_server
