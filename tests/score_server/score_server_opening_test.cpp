// What the server finds at its --db and what it makes of it: a database of its own (of any
// earlier build) starts after any crash and after the operator's routine care, a lock held for a
// moment is waited for, anything that is not the server's is refused with nothing changed or
// made beside it, the manual's backup is private to the server's user, and one file is served
// under one name alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database_files.h"
#include "game_requests.h"
#include "loopback_client.h"
#include "quiet_server.h"
#include "score_server.h"
#include "server_process.h"
#include "support/privileges.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::Column;
using test::FileBytes;
using test::GameRequest;
using test::LoginPath;
using test::ModeOf;
using test::SourceFile;

// The database an earlier build left (three accounts, two records), in its journal mode: DELETE.
void MakeEarlierDatabase(const std::string& db) {
  const std::string dump = SourceFile("tests/score_server/earlier_databases/af1f6e2.sql");
  ASSERT_NE(dump.find("CREATE TABLE accounts"), std::string::npos);
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file, dump.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(file);
}

void Execute(const std::string& db, const std::string& sql) {
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(file);
  sqlite3_close(file);
}

// Runs work in a child process that SQLite's writes are cut short in: the child signals once
// work has run, with its transaction still open, and is killed with SIGKILL, as a server is by
// kill -9 or the OOM killer.
void KilledAfter(const std::function<void()>& work) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    work();
    const char done = 1;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char done = 0;
  const bool worked = read(ready[0], &done, 1) == 1;
  close(ready[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(worked);
}

// A transaction left half-written in a database in DELETE mode: the acknowledged statements are
// committed, then the crashed ones run in a transaction whose pages spill into the file (a cache
// of a few pages), and the writer is killed. What is left is a hot journal.
void LeaveHotJournal(const std::string& db, const std::string& acknowledged,
                     const std::string& crashed) {
  KilledAfter([&] {
    sqlite3* file = nullptr;
    if (sqlite3_open(db.c_str(), &file) != SQLITE_OK ||
        sqlite3_exec(file, acknowledged.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(file, "PRAGMA cache_size = 10; BEGIN;", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(file, crashed.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(1);
    }
  });
  // The fixture is what it claims: a reader that may not write cannot read past the journal.
  sqlite3* look = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &look, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(look, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_extended_errcode(look), SQLITE_READONLY_ROLLBACK);
  sqlite3_close(look);
}

// Rows of many accounts, more pages than the crashed writer's cache holds.
constexpr char kManyAccounts[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO accounts(name, password_hash) SELECT 'Crashed' || i, printf('%.*c', 90, 'x')"
    " FROM n;"
    "UPDATE best_records SET score = 1;";

// Every file of folder with its type and mode, size, time of change and a hash of its bytes.
std::map<std::string, std::string> FolderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat s {};
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &s) != 0) continue;
    state[entry.path().filename().string()] =
        std::to_string(s.st_mode) + " " + std::to_string(s.st_size) + " " +
        std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) + " " +
        (S_ISREG(s.st_mode) ? std::to_string(std::hash<std::string>()(FileBytes(path))) : "");
  }
  return state;
}

std::string Names(const std::map<std::string, std::string>& state) {
  std::string names;
  for (const auto& [name, ignored] : state) names += name + " ";
  return names;
}

// A server's database of an earlier build, whose server was killed in the middle of a write,
// starts: the half-written transaction is rolled back and everything acknowledged before it is
// served. A file of another program's left so is refused as it was, its journal beside it.
TEST(ScoreServerOpeningTest, ADatabaseLeftMidWriteByAnEarlierBuildIsRolledBackAndServed) {
  for (const bool torn : {false, true}) {
    const test::TempFolder folder;
    const std::string db = folder.path() + "/s.db";
    MakeEarlierDatabase(db);
    // Acknowledged: an account made by a registration that was answered.
    LeaveHotJournal(db,
                    "INSERT INTO accounts(name, password_hash)"
                    " SELECT 'Acked', password_hash FROM accounts WHERE name = 'Merlin';",
                    kManyAccounts);
    ASSERT_GT(std::filesystem::file_size(db + "-journal"), 0u);
    if (torn) {
      // A power cut in the middle of writing the first page (the schema's), whose whole copy the
      // journal holds: the file cannot be read as it stands.
      const int file = open(db.c_str(), O_WRONLY);
      const std::string garbage(3000, '\x5a');
      ASSERT_EQ(pwrite(file, garbage.data(), garbage.size(), 1000), 3000);
      close(file);
    }
    test::ServerProcess server({"--port", "0", "--db", db, "--hash-cost", "1"});
    const int port = server.ListeningPort();
    ASSERT_NE(port, 0) << server.ReadErrors();
    const auto ask = [port](const std::string& path) {
      return BodyOf(test::Exchange(port, GameRequest(path)).reply);
    };
    EXPECT_EQ(ask(LoginPath("Acked", "secret2")).rfind("Password Correct|", 0), 0u);
    EXPECT_EQ(ask(LoginPath("Kestrel", "secret1")).rfind("Password Correct|", 0), 0u);
    EXPECT_EQ(ask(test::TablePath("0")).substr(0, 12), "900|Merlin|0");
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_EQ(Column(db, "SELECT COUNT(*) FROM accounts"), (std::vector<std::string>{"4"}));
    EXPECT_EQ(Column(db, "SELECT score FROM best_records ORDER BY score"),
              (std::vector<std::string>{"700", "900"}));
    EXPECT_EQ(Column(db, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
  }

  const test::TempFolder other;
  const std::string notes = other.path() + "/notes.db";
  Execute(notes, "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT, password_hash TEXT);"
                 "CREATE TABLE best_records(id INTEGER);");
  LeaveHotJournal(notes, "SELECT 1;", "INSERT INTO best_records VALUES(1);" + std::string(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE"
                      " i < 3000) INSERT INTO accounts(name, password_hash)"
                      " SELECT 'n' || i, printf('%.*c', 90, 'x') FROM n;"));
  const auto before = FolderState(other.path());
  test::ServerProcess refused({"--port", "0", "--db", notes});
  EXPECT_EQ(refused.Stop(0), 1);
  EXPECT_NE(refused.ReadErrors().find(
                notes + " is not a score server database: its table best_records has the columns"
                        " (id INTEGER), which no score server made; left untouched"),
            std::string::npos);
  EXPECT_EQ(FolderState(other.path()), before) << Names(FolderState(other.path()));
}

// The sqlite3 shell holding the file is waited for as long as the server's own writes wait for
// it; a file still locked after that is refused as locked, not as another program's.
TEST(ScoreServerOpeningTest, ALockHeldForAMomentIsWaitedForAndOneHeldOnIsToldAsALock) {
  for (const bool let_go : {true, false}) {
    // In DELETE mode, as an earlier build or a restored backup leaves it: a writer there holds
    // off readers too.
    const test::TempFolder folder;
    const std::string db = folder.path() + "/s.db";
    MakeEarlierDatabase(db);
    const std::string file = std::filesystem::canonical(db).string();
    // Read before the lock is taken: closing any descriptor of the file would end it.
    const auto before = FolderState(folder.path());
    sqlite3* shell = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &shell), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(shell, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    test::ServerProcess server({"--port", "0", "--db", db, "--hash-cost", "1"});
    // The server is at its look once it has the file open twice (its lock, and SQLite's).
    const auto opened = [&] {
      int count = 0;
      std::error_code ignored;
      for (const auto& fd : std::filesystem::directory_iterator(
               "/proc/" + std::to_string(server.pid()) + "/fd", ignored)) {
        count += std::filesystem::read_symlink(fd.path(), ignored).string() == file;
      }
      return count;
    };
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A server that has ended (a zombie until it is waited for) holds no descriptor.
    const std::string output = "/proc/" + std::to_string(server.pid()) + "/fd/1";
    while (opened() < 2 && std::filesystem::exists(output) &&
           std::chrono::steady_clock::now() < guard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (let_go) {
      sqlite3_exec(shell, "COMMIT", nullptr, nullptr, nullptr);
      EXPECT_NE(server.ListeningPort(), 0) << server.ReadErrors();
      EXPECT_EQ(server.Stop(SIGTERM), 0);
    } else {
      EXPECT_EQ(server.Stop(0), 1);
      const std::string log = server.ReadErrors();
      EXPECT_NE(log.find("cannot open " + db + ": " + db +
                         " is locked by another program: database is locked after waiting 2 s;"
                         " start the server again once it is done"),
                std::string::npos)
          << log;
      EXPECT_EQ(FolderState(folder.path()), before);
    }
    sqlite3_close(shell);
  }
}

// ANALYZE, PRAGMA optimize and VACUUM, the operator's routine care with the sqlite3 shell, leave
// SQLite's own statistics in the file (sqlite_stat4 too where SQLite is built with it): the
// server takes them as it takes its indexes.
TEST(ScoreServerOpeningTest, WhatRoutineCareLeavesInTheFileIsTaken) {
  const struct {
    const char* care;
    const char* sql;
  } cases[] = {
      {"ANALYZE", "ANALYZE; PRAGMA optimize; VACUUM;"},
      {"ANALYZE of a build with sqlite_stat4",
       "PRAGMA writable_schema = ON;"
       "CREATE TABLE sqlite_stat4(tbl, idx, neq, nlt, ndlt, sample);"
       "PRAGMA writable_schema = OFF; ANALYZE;"},
  };
  for (const auto& c : cases) {
    const test::TempFolder folder;
    const std::string db = folder.path() + "/s.db";
    {
      ScoreServer server;
      test::OpenQuietServer(&server, db);
      ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
      ASSERT_EQ(BodyOf(server.Answer(GameRequest(test::UploadPath(
                                         "Kestrel", "secret", test::LocalRecord(500, "Kestrel"))),
                                     "10.0.0.1")),
                "Score received");
    }
    Execute(db, c.sql);
    ASSERT_FALSE(
        Column(db, "SELECT name FROM sqlite_master WHERE name LIKE 'sqlite_stat%'").empty());
    ScoreServer server;
    std::string error;
    ASSERT_TRUE(server.Open(db, &error)) << c.care << ": " << error;
    server.SetHashCost(1);
    server.SetLimits(NoClientLimits());
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.0.0.1"))
                  .rfind("Password Correct|", 0),
              0u)
        << c.care;
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(test::TablePath("0")), "10.0.0.1")).substr(0, 12),
              "500|Kestrel|")
        << c.care;
  }
}

// The manual's backup, run as written from its page under the usual umask 022: the copy holds
// every password hash, and only the server's user may read it.
TEST(ScoreServerOpeningTest, TheManualsBackupIsReadableByTheServersUserAlone) {
  const std::string manual = SourceFile("tools/score_server/README.md");
  const size_t section = manual.find("\n## Back it up\n");
  ASSERT_NE(section, std::string::npos);
  // The first block of commands in the section: its lines indented by four spaces.
  std::string commands;
  size_t at = manual.find("\n    ", section);
  while (at != std::string::npos && manual.compare(at, 5, "\n    ") == 0) {
    const size_t end = manual.find('\n', at + 1);
    commands += manual.substr(at + 5, end - at - 5) + "\n";
    at = end;
  }
  ASSERT_NE(commands.find("backup.db"), std::string::npos) << commands;
  const test::TempFolder folder;
  {
    ScoreServer server;
    test::OpenQuietServer(&server, folder.path() + "/score_server.db");
    ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  }
  const std::string script = folder.path() + "/backup.sh";
  std::ofstream(script) << "cd '" << folder.path() << "' || exit 9\numask 022\n" << commands;
  const std::string out = folder.path() + "/out.txt";
  ASSERT_EQ(std::system(("sh '" + script + "' >'" + out + "' 2>&1").c_str()), 0) << FileBytes(out);
  const std::string backup = folder.path() + "/backup.db";
  EXPECT_EQ(ModeOf(backup), 0600) << commands;
  // The manual's check tells the operator so.
  EXPECT_EQ(FileBytes(out), "600 backup.db\n");
  EXPECT_EQ(Column(backup, "SELECT name FROM accounts"), (std::vector<std::string>{"Kestrel"}));
}

// A --db that names no regular file is refused before anything is opened or changed, with what
// it is, and at once: a FIFO would block the open, a device reads as an empty database.
TEST(ScoreServerOpeningTest, ADbThatIsNoRegularFileIsRefusedAtOnceAndLeftAsItWas) {
  const test::TempFolder folder;
  // What a refused start takes here bounds the others: none may wait on what it found.
  const std::string text = folder.path() + "/text.db";
  std::ofstream(text) << "not a database, only text that fills some bytes of a first page\n";
  const auto started = std::chrono::steady_clock::now();
  {
    test::ServerProcess server({"--port", "0", "--db", text});
    ASSERT_EQ(server.Stop(0), 1);
  }
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
      (std::chrono::steady_clock::now() - started) * 100);
  struct Case {
    const char* kind;
    std::function<std::string(const std::string&)> make;  // the path made in a folder
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& dir) {
         const std::string path = dir + "/s.db";
         return mkfifo(path.c_str(), 0644) == 0 ? path : "";
       }},
      {"a folder", [](const std::string& dir) {
         const std::string path = dir + "/s.db";
         return mkdir(path.c_str(), 0755) == 0 ? path : "";
       }},
      {"a socket", [](const std::string& dir) {
         const std::string path = dir + "/s.db";
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) return std::string();
         path.copy(address.sun_path, path.size());
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return bound ? path : "";
       }},
      // As root, the device twin of /dev/null; a normal user, who cannot make one, gives
      // /dev/null itself, which that user cannot change either.
      {"a character device", [](const std::string& dir) {
         if (geteuid() != 0) return std::string("/dev/null");
         const std::string path = dir + "/s.db";
         return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : "";
       }},
  };
  for (const Case& c : cases) {
    const std::string dir = folder.path() + "/" + c.kind;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string path = c.make(dir);
    ASSERT_FALSE(path.empty()) << c.kind;
    const std::string beside = std::filesystem::path(path).parent_path().string();
    const auto before = FolderState(dir);
    const int mode = ModeOf(path);
    test::ServerProcess server({"--port", "0", "--db", path});
    EXPECT_EQ(server.Stop(0, patience), 1) << c.kind;
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("cannot open " + path + ": " + path + " is not a regular file (it is " +
                       c.kind + "); left untouched"),
              std::string::npos)
        << log;
    EXPECT_EQ(FolderState(dir), before) << c.kind << ": " << Names(FolderState(dir));
    EXPECT_EQ(ModeOf(path), mode) << c.kind;
    for (const char* suffix : {"-wal", "-shm", "-journal", ".networks-key"}) {
      EXPECT_FALSE(std::filesystem::exists(path + suffix)) << c.kind << suffix;
    }
  }
}

// Another program's database is refused with what is wrong with it, and nothing beside it is
// made or changed: neither the file nor a -wal or -shm of its own, whether the program closed
// it, still holds it open, or was killed while it did.
TEST(ScoreServerOpeningTest, AnotherProgramsDatabaseIsRefusedWithNothingBesideItMadeOrChanged) {
  constexpr char kAccounts[] =
      "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
      "  password_hash TEXT NOT NULL);";
  constexpr char kWal[] = "PRAGMA journal_mode = WAL; CREATE TABLE notes(body TEXT);"
                          "INSERT INTO notes VALUES('kept');";
  enum class Left { Closed, Open, Killed };
  const struct {
    const char* name;
    std::string sql;
    Left left;
    std::string why;
  } cases[] = {
      {"a column more", "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT,"
                        " password_hash TEXT, email TEXT);",
       Left::Closed,
       "its table accounts has the columns (id INTEGER, name TEXT, password_hash TEXT, email"
       " TEXT), which no score server made"},
      {"records alone", "CREATE TABLE best_records(account_id INTEGER, table_id INTEGER,"
                        " score INTEGER, record_line TEXT, values_line TEXT, arrival INTEGER);",
       Left::Closed, "it has score server tables but no accounts"},
      {"an index of its own",
       std::string(kAccounts) + "CREATE INDEX by_hash ON accounts(password_hash);",
       Left::Closed, "it holds what the score server never made (index by_hash)"},
      {"WAL, closed", kWal, Left::Closed,
       "it holds what the score server never made (table notes)"},
      {"WAL, still open", kWal, Left::Open,
       "it holds what the score server never made (table notes)"},
      {"WAL, its program killed", kWal, Left::Killed,
       "it holds what the score server never made (table notes)"},
  };
  for (const auto& c : cases) {
    const test::TempFolder folder;
    const std::string db = folder.path() + "/theirs.db";
    sqlite3* open = nullptr;
    if (c.left == Left::Killed) {
      KilledAfter([&] {
        sqlite3* file = nullptr;
        sqlite3_open(db.c_str(), &file);
        if (sqlite3_exec(file, c.sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(1);
      });
    } else {
      ASSERT_EQ(sqlite3_open(db.c_str(), &open), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(open, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
      if (c.left == Left::Closed) {
        sqlite3_close(open);
        open = nullptr;
      }
    }
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    const auto before = FolderState(folder.path());
    test::ServerProcess server({"--port", "0", "--db", db});
    EXPECT_EQ(server.Stop(0), 1) << c.name;
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("cannot open " + db + ": " + db + " is not a score server database: " +
                       c.why + "; left untouched"),
              std::string::npos)
        << c.name << ": " << log;
    EXPECT_EQ(FolderState(folder.path()), before)
        << c.name << ": " << Names(before) << "-> " << Names(FolderState(folder.path()));
    if (open != nullptr) {
      // The program that holds it goes on with it.
      EXPECT_EQ(sqlite3_exec(open, "INSERT INTO notes VALUES('later')", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(open);
    }
  }
}

// One file under two names would be two stores: a server on the second name keeps a -wal of its
// own beside it, which a start under the first never reads. A file with a second hard link is
// refused with the reason; a symbolic link names one file, which is served, its journals beside
// it.
TEST(ScoreServerOpeningTest, OneFileIsServedUnderOneName) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/s.db";
  {
    ScoreServer server;
    test::OpenQuietServer(&server, db);
    ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  }
  const std::string second = folder.path() + "/second.db";
  ASSERT_EQ(link(db.c_str(), second.c_str()), 0);
  const auto before = FolderState(folder.path());
  for (const std::string& name : {db, second}) {
    test::ServerProcess server({"--port", "0", "--db", name});
    EXPECT_EQ(server.Stop(0), 1) << name;
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("cannot open " + name + ": " + name +
                       " has 2 names (hard links to one file): a server on another of them"
                       " would keep a write-ahead log of its own beside it, whose players and"
                       " records are lost when this one is served; remove the other names first;"
                       " left untouched"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(FolderState(folder.path()), before);
  ASSERT_EQ(unlink(second.c_str()), 0);
  const std::string linked = folder.path() + "/linked.db";
  ASSERT_EQ(symlink(db.c_str(), linked.c_str()), 0);
  test::ServerProcess server({"--port", "0", "--db", linked, "--hash-cost", "1"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0) << server.ReadErrors();
  EXPECT_EQ(BodyOf(test::Exchange(port, GameRequest(LoginPath("Kestrel", "secret"))).reply)
                .rfind("Password Correct|", 0),
            0u);
  EXPECT_TRUE(std::filesystem::exists(db + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(linked + "-wal"));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ku_score_server
