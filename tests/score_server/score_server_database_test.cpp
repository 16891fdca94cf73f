// The database is the server's alone: a second server on a database already served refuses to
// start, a file of another program's (or no database at all) is refused untouched, one the
// server cannot write is told at the start, a failed write's log line names its own cause, and
// the manual's backup completes under continuous uploads with every upload acknowledged before
// it began.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database_files.h"
#include "game_requests.h"
#include "loopback_client.h"
#include "quiet_server.h"
#include "score_server.h"
#include "server_process.h"
#include "support/file_faults.h"
#include "support/privileges.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::Column;
using test::FileBytes;
using test::ModeOf;
using test::GameRequest;
using test::LoginPath;
using test::UploadPath;

// A second server on a database being served would answer from tables and names of its own
// memory that the first one's writes never reach: it refuses to start, naming the file, and the
// first one serves on.
TEST(ScoreServerDatabaseTest, ASecondServerOnADatabaseServedRefusesToStart) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/s.db";
  test::ServerProcess first({"--port", "0", "--db", db, "--hash-cost", "1"});
  const int port = first.ListeningPort();
  ASSERT_NE(port, 0);
  test::ServerProcess second({"--port", "0", "--db", db, "--hash-cost", "1"});
  EXPECT_EQ(second.Stop(0), 1);
  const std::string log = second.ReadErrors();
  EXPECT_NE(log.find("score_server: cannot open " + db + ": another score server is serving " +
                     db + " (it holds the file's lock): one database takes one server"),
            std::string::npos)
      << log;
  EXPECT_EQ(BodyOf(test::Exchange(port, GameRequest(LoginPath("Kestrel", "secret"))).reply)
                .rfind("Welcome!|", 0),
            0u);
  ASSERT_EQ(first.Stop(SIGTERM), 0);
  // Once the first has stopped, the file is free for the next.
  test::ServerProcess next({"--port", "0", "--db", db, "--hash-cost", "1"});
  EXPECT_NE(next.ListeningPort(), 0);
  EXPECT_EQ(next.Stop(SIGTERM), 0);
}

// A file that is not the server's is refused at the start with what is wrong with it, and left
// exactly as it was, its mode included.
TEST(ScoreServerDatabaseTest, AnotherProgramsFileIsRefusedUntouched) {
  const test::TempFolder folder;
  const struct {
    const char* file;
    const char* sql;  // nullptr: the file is text
    std::string why;
  } cases[] = {
      {"accounts.db", "CREATE TABLE accounts(id INTEGER PRIMARY KEY, user TEXT, email TEXT);"
                      "INSERT INTO accounts(user, email) VALUES('kes', 'kes@example.org');",
       "its table accounts has the columns (id INTEGER, user TEXT, email TEXT), which no score"
       " server made"},
      {"more.db", "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
                  "  password_hash TEXT NOT NULL); CREATE TABLE invoices(id INTEGER);",
       "it holds what the score server never made (table invoices)"},
      {"view.db", "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
                  "  password_hash TEXT NOT NULL); CREATE VIEW names AS SELECT name FROM accounts;",
       "it holds what the score server never made (view names)"},
      {"text.db", nullptr, "file is not a database"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.path() + "/" + c.file;
    if (c.sql != nullptr) {
      sqlite3* file = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(file, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.file;
      sqlite3_close(file);
    } else {
      std::ofstream(path) << "not an SQLite database, just some text that fills a page or so.\n";
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const std::string before = FileBytes(path);
    test::ServerProcess server({"--port", "0", "--db", path});
    EXPECT_EQ(server.Stop(0), 1) << c.file;
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("score_server: cannot open " + path + ": " + path +
                       " is not a score server database: " + c.why + "; left untouched"),
              std::string::npos)
        << log;
    EXPECT_EQ(FileBytes(path), before) << c.file;
    EXPECT_EQ(ModeOf(path), 0644) << c.file;
    EXPECT_FALSE(std::filesystem::exists(path + ".networks-key")) << c.file;
  }
}

// Root writes every file, so as root the server runs as nobody here, from a copy nobody can reach
// (the clone may be private); anyone else is held off by the modes alone. A database it may read
// but not write, or in a folder where it can make no journal, is told at the start, not at the
// first registration or upload.
TEST(ScoreServerDatabaseTest, ADatabaseThatCannotBeWrittenIsToldAtTheStart) {
  const test::TempFolder folder;
  const cv::test::ReachableCopy program(KU_SCORE_SERVER_PROGRAM);
  ASSERT_NE(program.path(), "");
  const bool root = cv::test::RunningAsRoot();
  const struct {
    const char* name;
    mode_t file_mode, folder_mode;
  } cases[] = {
      {"read-only file", 0400, 0777},
      {"read-only folder", 0600, 0555},
  };
  for (const auto& c : cases) {
    const std::string dir = folder.path() + "/" + c.name;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string db = dir + "/s.db";
    {
      ScoreServer server;
      test::OpenQuietServer(&server, db);
      ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
    }
    const std::string errors = dir + "/errors.txt";
    std::fclose(std::fopen(errors.c_str(), "w"));
    for (const std::string& file : {db, db + ".networks-key", errors}) {
      if (root) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0) << file;
      }
    }
    ASSERT_EQ(chmod(db.c_str(), c.file_mode), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.folder_mode), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const int code = cv::test::RunAsOrdinaryUser(dir + "/debug.txt", [&] {
      const int out = open(errors.c_str(), O_WRONLY | O_APPEND);
      dup2(out, STDERR_FILENO);
      dup2(out, STDOUT_FILENO);
      execl(program.path().c_str(), program.path().c_str(), "--port", "0", "--db", db.c_str(),
            static_cast<char*>(nullptr));
      return 127;
    });
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);  // for the folder's removal
    EXPECT_EQ(code, 1) << c.name;
    const std::string log = FileBytes(errors);
    EXPECT_NE(log.find("score_server: cannot open " + db + ": the database cannot be written: " +
                       db + " or its folder " + dir +
                       " is read-only to this server; nothing could be stored"),
              std::string::npos)
        << c.name << ": " << log;
    EXPECT_EQ(log.find("listening"), std::string::npos) << log;
  }
}

// A write that fails is rolled back, and the line tells the failure, not the rollback's success
// after it ("not an error"). A write past the file-size limit fails as on a full disk.
TEST(ScoreServerDatabaseTest, AFailedWritesLineNamesItsCause) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/s.db";
  ScoreServer server;
  test::OpenQuietServer(&server, db);
  std::vector<std::string> lines;
  server.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  ASSERT_EQ(BodyOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.0.0.1"))
                .rfind("Password Correct|", 0),
            0u);
  {
    // Every commit appends to the write-ahead log: past its size now, none fits.
    const cv::test::WritesFailPast full(
        static_cast<size_t>(std::filesystem::file_size(db + "-wal")));
    // Remembered, the password needs no hash, but the new network is a write.
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.9.0.1"))
                  .rfind("Password Correct|", 0),
              0u);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "storage error while keeping a network: disk I/O error"}));
  // The forgetting of unused accounts rolls back alike.
  ScoreStore store;
  std::string error;
  server.Close();
  ASSERT_TRUE(store.Open(db, &error)) << error;
  ASSERT_EQ(store.AddAccount("Unused", "$y$hash", 1), StoreResult::Done);
  {
    const cv::test::WritesFailPast full(
        static_cast<size_t>(std::filesystem::file_size(db + "-wal")));
    EXPECT_EQ(store.ForgetUnused(1000, 10, nullptr, nullptr), -1);
  }
  EXPECT_EQ(store.LastError(), "disk I/O error");
}

// The manual's backup: sqlite3's VACUUM INTO, run beside the serving server while players keep
// uploading. It completes, the uploads go on being stored meanwhile, and the copy holds every
// upload acknowledged before it began.
TEST(ScoreServerDatabaseTest, TheManualsBackupCompletesUnderContinuousUploads) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/live.db";
  constexpr int kPlayers = 8;
  constexpr int kFillers = 100000;
  {
    // Enough records that the copy takes a while: many uploads land while it runs.
    ScoreServer seed;
    test::OpenQuietServer(&seed, db);
    for (int i = 0; i < kPlayers; ++i) {
      ASSERT_TRUE(seed.AddAccount("Player" + std::to_string(i), "secret"));
    }
  }
  {
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
    const std::string fill =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kFillers) + ")"
        " INSERT INTO accounts(name, password_hash) SELECT 'Filler' || i, 'x' FROM n;"
        "INSERT INTO best_records SELECT id, 0, 1, '1|' || name || '|0|0|0|0|0|0',"
        "  printf('%.*c', 200, '0'), id FROM accounts WHERE name LIKE 'Filler%';"
        "COMMIT;";
    ASSERT_EQ(sqlite3_exec(file, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(file);
    sqlite3_close(file);
  }
  test::ServerProcess server({"--port", "0", "--db", db, "--hash-cost", "1", "--logins", "0"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  // Each player uploads ever higher scores; what was acknowledged, and when, is kept.
  std::mutex mutex;
  std::map<int, int64_t> acknowledged;
  std::atomic<int> acknowledged_count{0};
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> players;
  // Stops and joins the players on every way out of the test, an assertion's included.
  struct Joined {
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;
    ~Joined() {
      stop = true;
      for (std::thread& t : threads) {
        if (t.joinable()) t.join();
      }
    }
  } joined{stop, players};
  for (int i = 0; i < kPlayers; ++i) {
    players.emplace_back([&, i] {
      const std::string name = "Player" + std::to_string(i);
      for (int64_t score = 1000; !stop; ++score) {
        const std::string reply =
            test::Exchange(port, GameRequest(UploadPath(name, "secret",
                                                        test::LocalRecord(score, name))))
                .reply;
        if (BodyOf(reply) != "Score received") {
          ++refused;
          continue;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        acknowledged[i] = score;
        ++acknowledged_count;
      }
    });
  }
  // Only keeps a hung server from hanging the test.
  const auto wait_for = [&](int count) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (acknowledged_count < count && refused == 0 && std::chrono::steady_clock::now() < guard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  wait_for(kPlayers * 5);
  // A backup as long as the copy takes a few uploads' time overlaps uploads; one that happens to
  // end between two is made again, a few times at most.
  bool overlapped = false;
  for (int round = 0; round < 5 && !overlapped && refused == 0; ++round) {
    std::map<int, int64_t> before;
    int count_before = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      before = acknowledged;
      count_before = acknowledged_count;
    }
    const std::string backup = folder.path() + "/backup" + std::to_string(round) + ".db";
    const std::string errors = folder.path() + "/backup.txt";
    const std::string command =
        "sqlite3 '" + db + "' \"VACUUM INTO '" + backup + "'\" 2>" + errors;
    const int status = std::system(command.c_str());
    overlapped = acknowledged_count > count_before;
    ASSERT_EQ(status, 0) << FileBytes(errors);
    for (const auto& [player, score] : before) {
      const std::vector<std::string> kept = Column(
          backup, "SELECT b.score FROM best_records b JOIN accounts a ON a.id = b.account_id"
                  " WHERE a.name = 'Player" + std::to_string(player) + "'");
      ASSERT_EQ(kept.size(), 1u) << player;
      EXPECT_GE(std::stoll(kept[0]), score) << player;
    }
    EXPECT_EQ(Column(backup, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(Column(backup, "SELECT COUNT(*) FROM accounts"),
              (std::vector<std::string>{std::to_string(kFillers + kPlayers)}));
  }
  // Uploads still go on once it is done.
  wait_for(acknowledged_count + kPlayers);
  stop = true;
  for (std::thread& t : players) t.join();
  EXPECT_EQ(refused, 0);
  // Were uploads held up while a backup reads, none would land meanwhile.
  EXPECT_TRUE(overlapped) << "no upload acknowledged while a backup ran";
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ku_score_server
