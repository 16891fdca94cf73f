// SQLite behind the score store. Every value reaches SQL as a bound parameter, never as text
// pasted into a statement; each change is one transaction, so a crash leaves the old state or
// the new one.
#include "score_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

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
// False with SQLite's message of the failure in *why (read before the rollback, which would
// replace it).
bool AddForgettingColumns(sqlite3* db, std::string* why) {
  if (!Exec(db, "BEGIN IMMEDIATE")) {
    *why = sqlite3_errmsg(db);
    return false;
  }
  bool failed = false;
  const bool has = HasColumn(db, "accounts", "passes", &failed);
  if (failed || (!has && !Exec(db, kForgettingColumns)) || !Exec(db, kUnusedIndex) ||
      !Exec(db, "COMMIT")) {
    *why = sqlite3_errmsg(db);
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

// The tables, columns and indexes of every version of this server's schema: a database holding
// anything else is another program's, and is left exactly as it is. The accounts gained the
// forgetting columns, and the networks' table came, after the first version.
struct KnownTable {
  const char* name;
  std::vector<std::vector<std::string>> versions;  // "name TYPE" of each column, in order
};
const KnownTable kKnownTables[] = {
    {"accounts",
     {{"id INTEGER", "name TEXT", "password_hash TEXT"},
      {"id INTEGER", "name TEXT", "password_hash TEXT", "created INTEGER", "passes INTEGER"}}},
    {"best_records",
     {{"account_id INTEGER", "table_id INTEGER", "score INTEGER", "record_line TEXT",
       "values_line TEXT", "arrival INTEGER"}}},
    {"known_networks", {{"account_id INTEGER", "network BLOB", "passed INTEGER"}}},
};
const char* const kKnownIndexes[] = {"best_records_by_table", "accounts_unused"};
const char* const kStatisticsTables[] = {"sqlite_stat1", "sqlite_stat2", "sqlite_stat3",
                                         "sqlite_stat4"};

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Whether db's schema is one of this server's (or empty); else why not into *why. Reads only.
bool IsOwnSchema(sqlite3* db, std::string* why) {
  Statement objects(db, "SELECT type, name, tbl_name FROM sqlite_master ORDER BY name");
  std::map<std::string, std::vector<std::string>> tables;
  std::vector<std::string> others;
  int rc;
  while ((rc = objects.Step()) == SQLITE_ROW) {
    const std::string type = objects.Text(0), name = objects.Text(1);
    bool known = false;
    if (type == "table") {
      for (const KnownTable& t : kKnownTables) known = known || name == t.name;
      if (known) tables[name];
      // SQLite's own statistics, which ANALYZE and PRAGMA optimize leave: routine care of the
      // file, as its indexes are.
      for (const char* s : kStatisticsTables) known = known || name == s;
    } else if (type == "index") {
      for (const char* i : kKnownIndexes) known = known || name == i;
      // SQLite's own, for the keys and UNIQUE columns of the tables checked below.
      known = known || name.rfind("sqlite_autoindex_", 0) == 0;
    }
    if (!known) others.push_back(type + " " + name);
  }
  if (rc != SQLITE_DONE) {
    *why = sqlite3_errmsg(db);
    return false;
  }
  if (!others.empty()) {
    *why = "it holds what the score server never made (" + Joined(others) + ")";
    return false;
  }
  if (!tables.empty() && tables.count("accounts") == 0) {
    *why = "it has score server tables but no accounts";
    return false;
  }
  for (const KnownTable& t : kKnownTables) {
    if (tables.count(t.name) == 0) continue;
    Statement info(db, (std::string("PRAGMA table_info(") + t.name + ")").c_str());
    std::vector<std::string> columns;
    while ((rc = info.Step()) == SQLITE_ROW) columns.push_back(info.Text(1) + " " + info.Text(2));
    if (rc != SQLITE_DONE) {
      *why = sqlite3_errmsg(db);
      return false;
    }
    bool matches = false;
    for (const std::vector<std::string>& version : t.versions) matches = matches || columns == version;
    if (!matches) {
      *why = std::string("its table ") + t.name + " has the columns (" + Joined(columns) +
             "), which no score server made";
      return false;
    }
  }
  return true;
}

std::string CannotBeWritten(const std::string& path) {
  return "the database cannot be written: " + path + " or its folder " +
         std::filesystem::absolute(path).parent_path().string() +
         " is read-only to this server; nothing could be stored";
}

// A file of the file system, as opposed to a database in memory or one named by a URI.
bool IsPlainFile(const std::string& path) {
  return path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0;
}

// How long a start waits for another program's lock on the file (the sqlite3 shell's, a
// backup's), at the look and at every step after it alike.
constexpr int kBusyWaitMs = 2000;

std::string Locked(const std::string& path, const std::string& why) {
  return path + " is locked by another program: " + why + " after waiting " +
         std::to_string(kBusyWaitMs / 1000) + " s; start the server again once it is done";
}

// What a file that is no regular file is, for the operator's line.
std::string KindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Up to most bytes of fd from its start; false when it cannot be read.
bool ReadFrom(int fd, size_t most, std::string* bytes) {
  bytes->resize(most);
  size_t done = 0;
  while (done < most) {
    const ssize_t got = pread(fd, bytes->data() + done, most - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  return true;
}

// The committed part of a write-ahead log: where the latest committed copy of each page is in
// the log, and how large the database is with them.
struct CommittedLog {
  int fd = -1;
  size_t page = 0;
  sqlite3_int64 size = 0;  // bytes of the database
  std::map<uint32_t, off_t> frames;  // page number: offset of its bytes in the log
  ~CommittedLog() {
    if (fd >= 0) close(fd);
  }
};

// Reads the log at path as a reader of the database and its log would: the frames after the last
// commit, or from a bad checksum or an old salt on, are no part of the database. False when the
// log holds no committed frame (or is no regular file, which SQLite would not read either); it is
// opened without blocking, as anything may sit at a name. The log is read a frame at a time.
bool ReadCommittedLog(const std::string& path, CommittedLog* log) {
  log->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat s {};
  if (log->fd < 0 || fstat(log->fd, &s) != 0 || !S_ISREG(s.st_mode)) return false;
  std::string header;
  if (!ReadFrom(log->fd, 32, &header) || header.size() < 32) return false;
  const auto* w = reinterpret_cast<const unsigned char*>(header.data());
  const uint32_t magic = Big32(w);
  if (magic != 0x377f0682 && magic != 0x377f0683) return false;
  const bool big_endian = magic == 0x377f0683;
  const size_t page = Big32(w + 8);
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return false;
  uint32_t s0 = 0, s1 = 0;
  const auto sum = [&](const unsigned char* p, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
      uint32_t x0, x1;
      if (big_endian) {
        x0 = Big32(p + i);
        x1 = Big32(p + i + 4);
      } else {
        x0 = uint32_t{p[i]} | (uint32_t{p[i + 1]} << 8) | (uint32_t{p[i + 2]} << 16) |
             (uint32_t{p[i + 3]} << 24);
        x1 = uint32_t{p[i + 4]} | (uint32_t{p[i + 5]} << 8) | (uint32_t{p[i + 6]} << 16) |
             (uint32_t{p[i + 7]} << 24);
      }
      s0 += x0 + s1;
      s1 += x1 + s0;
    }
  };
  sum(w, 24);
  if (s0 != Big32(w + 24) || s1 != Big32(w + 28)) return false;
  std::map<uint32_t, off_t> frames, committed;
  uint32_t pages = 0;
  std::vector<unsigned char> frame(24 + page);
  for (off_t at = 32; at + static_cast<off_t>(frame.size()) <= s.st_size;
       at += static_cast<off_t>(frame.size())) {
    if (pread(log->fd, frame.data(), frame.size(), at) != static_cast<ssize_t>(frame.size())) break;
    if (std::memcmp(frame.data() + 8, w + 16, 8) != 0) break;
    sum(frame.data(), 8);
    sum(frame.data() + 24, page);
    if (s0 != Big32(frame.data() + 16) || s1 != Big32(frame.data() + 20)) break;
    frames[Big32(frame.data())] = at + 24;
    if (Big32(frame.data() + 4) != 0) {
      // A commit: what came before it is the database. Merged into the committed map only here,
      // so a log of many commits is not copied whole at each.
      for (const auto& [number, offset] : frames) committed[number] = offset;
      frames.clear();
      pages = Big32(frame.data() + 4);
    }
  }
  if (pages == 0) return false;
  log->page = page;
  log->size = static_cast<sqlite3_int64>(pages) * static_cast<sqlite3_int64>(page);
  log->frames = std::move(committed);
  return true;
}

// A read-only file for SQLite that is the database file with the committed frames of its log
// laid over it, as a reader of both sees them, read a page at a time when SQLite asks. The file
// is opened immutable, so SQLite looks for no journal and no log beside it, and makes none.
struct LookFile {
  sqlite3_file base;
  int fd;
  const CommittedLog* log;
};

// The log a look on this thread opens its file with, set only while it opens.
thread_local const CommittedLog* opening_log = nullptr;
thread_local int opening_fd = -1;

int LookRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
  const auto* f = reinterpret_cast<const LookFile*>(file);
  auto* out = static_cast<unsigned char*>(into);
  int done = 0;
  while (done < amount) {
    const sqlite3_int64 at = offset + done;
    if (at >= f->log->size) {
      std::memset(out + done, 0, static_cast<size_t>(amount - done));
      return SQLITE_IOERR_SHORT_READ;
    }
    const auto page = static_cast<sqlite3_int64>(f->log->page);
    const auto number = static_cast<uint32_t>(at / page + 1);
    const sqlite3_int64 within = at % page;
    const int part = static_cast<int>(std::min<sqlite3_int64>(amount - done, page - within));
    const auto frame = f->log->frames.find(number);
    const ssize_t got =
        frame != f->log->frames.end()
            ? pread(f->log->fd, out + done, static_cast<size_t>(part), frame->second + within)
            : pread(f->fd, out + done, static_cast<size_t>(part), static_cast<off_t>(at));
    if (got < 0) return SQLITE_IOERR_READ;
    if (got < part) std::memset(out + done + got, 0, static_cast<size_t>(part - got));
    done += part;
  }
  return SQLITE_OK;
}
int LookClose(sqlite3_file*) { return SQLITE_OK; }
int LookWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int LookTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int LookSync(sqlite3_file*, int) { return SQLITE_OK; }
int LookSize(sqlite3_file* file, sqlite3_int64* size) {
  *size = reinterpret_cast<const LookFile*>(file)->log->size;
  return SQLITE_OK;
}
int LookLock(sqlite3_file*, int) { return SQLITE_OK; }
int LookReserved(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int LookControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int LookSector(sqlite3_file*) { return 4096; }
int LookCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

// Version 1: no shared memory, which an immutable file never asks for.
const sqlite3_io_methods kLookMethods = {
    1,           LookClose,   LookRead,   LookWrite,   LookTruncate,       LookSync,
    LookSize,    LookLock,    LookLock,   LookReserved, LookControl,       LookSector,
    LookCharacteristics, nullptr, nullptr, nullptr,    nullptr,            nullptr,
    nullptr,
};

// The system's VFS, with the main database file opened as a LookFile; any other file (SQLite's
// temporary ones) as the system's VFS opens it.
int LookOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0 || opening_log == nullptr) {
    return system->xOpen(system, name, file, flags, out_flags);
  }
  auto* f = reinterpret_cast<LookFile*>(file);
  f->base.pMethods = &kLookMethods;
  f->fd = opening_fd;
  f->log = opening_log;
  if (out_flags != nullptr) *out_flags = SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

constexpr char kLookVfs[] = "ku-score-look";

// Registered once, beside the system's VFS, never as the default.
bool RegisterLookVfs() {
  static sqlite3_vfs vfs;
  static const bool registered = [] {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (system == nullptr) return false;
    vfs = *system;
    vfs.zName = kLookVfs;
    vfs.szOsFile = std::max(system->szOsFile, static_cast<int>(sizeof(LookFile)));
    vfs.pAppData = system;
    vfs.xOpen = LookOpen;
    return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  }();
  return registered;
}

// path as a URI, every byte outside the plain ones escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

// A read-only connection to path opened immutable: SQLite looks for no journal and no log beside
// the file, and makes none. Through vfs when given.
int OpenImmutable(const std::string& path, sqlite3** look, const char* vfs = nullptr) {
  return sqlite3_open_v2(FileUri(path, "mode=ro&immutable=1").c_str(), look,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs);
}

enum class Look { Own, Foreign, Locked };

// Judges the connection's schema, closing it.
Look Judge(sqlite3* look, int opened, std::string* why) {
  const bool own = opened == SQLITE_OK && IsOwnSchema(look, why);
  if (opened != SQLITE_OK) *why = look ? sqlite3_errmsg(look) : "out of memory";
  const int code = look ? sqlite3_errcode(look) : SQLITE_NOMEM;
  sqlite3_close(look);
  if (own) return Look::Own;
  return code == SQLITE_BUSY ? Look::Locked : Look::Foreign;
}

// Whether the database file at path (open at fd) is one of this server's, looked at without
// changing any file and without making one: SQLite's own reading would make a -wal and a -shm
// beside a file in WAL mode, or write into an existing -shm, and it cannot read a file whose
// last writer crashed (a hot journal) without rolling it back.
Look LookAt(const std::string& path, int fd, std::string* why) {
  struct stat s {};
  std::string head;
  if (fstat(fd, &s) != 0 || !ReadFrom(fd, 100, &head)) {
    *why = std::strerror(errno);
    return Look::Foreign;
  }
  if (s.st_size == 0) return Look::Own;  // made just now, or by an earlier start of ours
  if (head.size() < 100 || head.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
    *why = "file is not a database";
    return Look::Foreign;
  }
  CommittedLog log;
  const bool logged = ReadCommittedLog(path + "-wal", &log);
  if (head[18] == 2 || logged) {
    // In WAL mode the file and its log together are the database: read through each other, or
    // the file alone when its log holds nothing committed.
    sqlite3* look = nullptr;
    if (!logged) {
      const int opened = OpenImmutable(path, &look);
      return Judge(look, opened, why);
    }
    if (!RegisterLookVfs()) {
      *why = "cannot read its write-ahead log";
      return Look::Foreign;
    }
    opening_log = &log;
    opening_fd = fd;
    const int opened = OpenImmutable(path, &look, kLookVfs);
    opening_log = nullptr;
    opening_fd = -1;
    return Judge(look, opened, why);
  }
  // A plain journal: SQLite's reading changes nothing, and waits for a writer as the server's
  // own connection does.
  sqlite3* look = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &look, SQLITE_OPEN_READONLY, nullptr);
  if (opened != SQLITE_OK) return Judge(look, opened, why);
  sqlite3_busy_timeout(look, kBusyWaitMs);
  const bool own = IsOwnSchema(look, why);
  if (own || sqlite3_extended_errcode(look) != SQLITE_READONLY_ROLLBACK) {
    const bool busy = sqlite3_errcode(look) == SQLITE_BUSY;
    sqlite3_close(look);
    return own ? Look::Own : busy ? Look::Locked : Look::Foreign;
  }
  // A hot journal, left by a writer that crashed: its rollback is left to the connection that
  // writes. What a transaction writes into the file never touches the schema unless it changes
  // the schema, so the file's schema is judged as it stands, and judged again after the rollback.
  // A file that cannot be read as it stands (a page half-written at a power cut, whose whole
  // copy the journal holds) is judged after the rollback alone.
  sqlite3_close(look);
  look = nullptr;
  const int again = OpenImmutable(path, &look);
  if (again != SQLITE_OK) return Judge(look, again, why);
  const bool judged_own = IsOwnSchema(look, why);
  const int code = sqlite3_errcode(look);
  sqlite3_close(look);
  const bool torn = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
  return judged_own || torn ? Look::Own : Look::Foreign;
}

}  // namespace

ScoreStore::~ScoreStore() { Close(); }

bool ScoreStore::Open(const std::string& path, std::string* error, std::string* note) {
  Close();
  error_.clear();
  const auto refuse = [this, error](const std::string& why) {
    *error = why;
    Close();
    return false;
  };
  // The file SQLite and the lock work on: a symbolic link's target, where SQLite keeps its
  // journals too.
  std::string file = path;
  if (IsPlainFile(path)) {
    // Anything at the name but a regular file is refused before it is opened: a device reads as
    // an empty database (and would be made private: /dev/null, as root), a FIFO blocks the open.
    struct stat s {};
    if (lstat(path.c_str(), &s) == 0) {
      if (S_ISLNK(s.st_mode)) {
        if (stat(path.c_str(), &s) != 0) {
          return refuse(path + " is a symbolic link to nothing; left untouched");
        }
        std::error_code failed;
        file = std::filesystem::canonical(path, failed).string();
        if (failed) return refuse(path + ": " + failed.message());
      }
      if (!S_ISREG(s.st_mode)) {
        return refuse(path + " is not a regular file (it is " + KindOf(s.st_mode) +
                      "); left untouched");
      }
      // A server started on another name would keep a write-ahead log of its own beside that
      // name, which the file's next start under this name never reads: what it stored is lost.
      if (s.st_nlink > 1) {
        return refuse(path + " has " + std::to_string(s.st_nlink) +
                      " names (hard links to one file): a server on another of them would keep"
                      " a write-ahead log of its own beside it, whose players and records are"
                      " lost when this one is served; remove the other names first; left"
                      " untouched");
      }
    }
    // The file holds password hashes: readable by its owner only, like the game's score file.
    // SQLite gives its journal and WAL files the mode of the database file.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    // One server per database: a second one would answer from tables and names of its own
    // memory that the first one's writes never reach. The lock is the open file's, so it goes
    // with the process however that ends; it is let go only after SQLite has closed the file,
    // as closing any descriptor of a file ends the process's POSIX locks on it, SQLite's too.
    lock_fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (lock_fd_ < 0) return refuse(std::strerror(errno));
    // What sits at the name now, should it have changed since it was looked at.
    if (fstat(lock_fd_, &s) != 0 || !S_ISREG(s.st_mode) || s.st_nlink > 1) {
      return refuse(path + " changed while it was opened; left untouched");
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      return refuse(errno == EWOULDBLOCK
                        ? "another score server is serving " + path +
                              " (it holds the file's lock): one database takes one server"
                        : std::string("cannot lock it: ") + std::strerror(errno));
    }
    // SQLite opens a file it may not write for reading alone, and says so only at the first
    // write: every registration and upload would fail while logins work.
    const std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
    if (access(file.c_str(), W_OK) != 0 || access(folder.c_str(), W_OK) != 0) {
      return refuse(CannotBeWritten(path));
    }
    // Looked at before anything is changed: a file of another program's is left as it was,
    // its mode included, and nothing is made beside it.
    std::string why;
    switch (LookAt(file, lock_fd_, &why)) {
      case Look::Own:
        break;
      case Look::Locked:
        return refuse(Locked(path, why));
      case Look::Foreign:
        return refuse(path + " is not a score server database: " + why + "; left untouched");
    }
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    return refuse(db_ ? sqlite3_errmsg(db_) : "out of memory");
  }
  // Where permissions do not tell (root, an immutable file), SQLite does.
  if (sqlite3_db_readonly(db_, "main") == 1) return refuse(CannotBeWritten(path));
  // Another process holding the file briefly (the sqlite3 shell) is waited for.
  sqlite3_busy_timeout(db_, kBusyWaitMs);
  const auto busy = [](const std::string& message) {
    return message == sqlite3_errstr(SQLITE_BUSY);
  };
  std::string why;
  if (IsPlainFile(path)) {
    // The first read rolls a hot journal back; what it leaves is judged once more, the way the
    // server will read it.
    if (!IsOwnSchema(db_, &why)) {
      if (busy(why)) return refuse(Locked(path, why));
      return refuse(path + " is not a score server database: " + why);
    }
    const std::string changed = MakeOwnersAlone(file);
    if (note != nullptr) *note = changed;
  }
  // Write-ahead logging, so that a backup (which reads the whole file in one transaction, see
  // the manual) never holds up a write, nor a write the backup. The mode stays with the file.
  if (IsPlainFile(path) && !Exec(db_, "PRAGMA journal_mode = WAL")) {
    if (busy(sqlite3_errmsg(db_))) return refuse(Locked(path, sqlite3_errmsg(db_)));
    return refuse("cannot set up the journal of " + path + ": " + sqlite3_errmsg(db_));
  }
  if (!Exec(db_, kSchema)) why = sqlite3_errmsg(db_);
  if (!why.empty() || !AddForgettingColumns(db_, &why)) {
    if (busy(why)) return refuse(Locked(path, why));
    return refuse("cannot set up the tables in " + path + ": " + why);
  }
  // One scan at the start; from then on the counter is kept.
  Statement latest(db_, "SELECT COALESCE(MAX(arrival), 0) FROM best_records");
  if (latest.Step() != SQLITE_ROW) {
    return refuse("cannot read the records in " + path + ": " + sqlite3_errmsg(db_));
  }
  last_arrival_ = latest.Int(0);
  Statement passed(db_, "SELECT COALESCE(MAX(passed), 0) FROM known_networks");
  if (passed.Step() != SQLITE_ROW) {
    return refuse("cannot read the known networks in " + path + ": " + sqlite3_errmsg(db_));
  }
  last_passed_ = passed.Int(0);
  return true;
}

std::string ScoreStore::LastError() const {
  if (db_ == nullptr) return "the database is not open";
  // A failed write is rolled back before its caller asks, and the rollback's success would
  // otherwise be all that is told.
  return error_.empty() ? sqlite3_errmsg(db_) : error_;
}

void ScoreStore::NoteError() { error_ = db_ != nullptr ? sqlite3_errmsg(db_) : ""; }

void ScoreStore::Close() {
  // Closed for good once the statements of a failed start are finalized too.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

bool ScoreStore::FindAccount(const std::string& name, std::string* hash, bool* failed,
                             int64_t* id) {
  error_.clear();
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
  error_.clear();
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
  error_.clear();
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
  error_.clear();
  // One transaction, so a crash never leaves a player more networks than its bound.
  if (!Exec(db_, "BEGIN IMMEDIATE")) return StoreResult::Failed;
  const auto fail = [this] {
    NoteError();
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
  error_.clear();
  if (most <= 0) return 0;
  if (!Exec(db_, "BEGIN IMMEDIATE")) return -1;
  const auto fail = [this] {
    NoteError();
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
  error_.clear();
  // Along the partial index of unused accounts, whose entries are those with passes below it.
  Statement count(db_,
                  "SELECT COUNT(*) FROM accounts INDEXED BY accounts_unused"
                  " WHERE passes < 2 AND created IS NOT NULL");
  return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
}

bool ScoreStore::EachAccountName(const std::function<void(const std::string&)>& each) {
  error_.clear();
  Statement list(db_, "SELECT name FROM accounts");
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) each(list.Text(0));
  return rc == SQLITE_DONE;
}

std::vector<std::string> ScoreStore::KnownNetworks(bool* failed) {
  error_.clear();
  Statement list(db_, "SELECT network FROM known_networks");
  std::vector<std::string> known;
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) known.push_back(list.Blob(0));
  *failed = rc != SQLITE_DONE;
  return known;
}

std::vector<int> ScoreStore::TableIds(bool* failed) {
  error_.clear();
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
  error_.clear();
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
  error_.clear();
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
