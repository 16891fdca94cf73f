// The networks each player logged in from, as the score server keeps them: learnt from every
// passed check (a registration, a login, a verified upload, a remembered login from a new
// network), kept in the database across restarts as keyed hashes under a key of a file of its
// own, a bounded number per player, and read into the tickets of the player's later checks. A
// database made before the table existed gains it at the start with nothing lost.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database_files.h"
#include "game_requests.h"
#include "http_message.h"
#include "loopback_client.h"
#include "password_hash.h"
#include "quiet_server.h"
#include "score_server.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::Column;
using test::FileBytes;
using test::GameRequest;
using test::LoginPath;
using test::StatusOf;
using test::UploadPath;

// A server on a database file in a folder of the test's own, started anew by Restart.
class ReturningPlayersTest : public ::testing::Test {
 protected:
  ReturningPlayersTest() { Restart(); }
  void Restart() {
    server_ = std::make_unique<ScoreServer>();
    test::OpenQuietServer(server_.get(), db_);
  }
  std::string Login(const std::string& name, const std::string& password,
                    const std::string& peer) {
    return BodyOf(server_->Answer(GameRequest(LoginPath(name, password)), peer));
  }
  WorkerPool::Ticket TicketOf(const std::string& path, const std::string& peer) {
    return server_->Route(GameRequest(path), peer).ticket;
  }
  // Whether a login of name with its password from peer is a returning player's: its ticket
  // says so, or it is answered at once (a remembered password from a known network).
  bool Returning(const std::string& name, const std::string& peer) {
    const Routed routed = server_->Route(GameRequest(LoginPath(name, "secret")), peer);
    return routed.job ? routed.ticket.returning : StatusOf(routed.reply) == 200;
  }

  const test::TempFolder folder_;
  const std::string db_ = folder_.path() + "/scores.db";
  std::unique_ptr<ScoreServer> server_;
};

TEST_F(ReturningPlayersTest, ANamesOwnNetworksOutliveARestartAndItsFailuresElsewhere) {
  ASSERT_EQ(Login("Kestrel", "secret", "10.1.2.3").rfind("Welcome!|", 0), 0u);
  ASSERT_EQ(Login("Wren", "secret", "2001:db8:1:2::5").rfind("Welcome!|", 0), 0u);
  Restart();
  // A flood guesses the name from elsewhere.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(Login("Kestrel", "guess", "10.9.0." + std::to_string(i)), "Password Incorrect");
  }
  const WorkerPool::Ticket home = TicketOf(LoginPath("Kestrel", "secret"), "10.1.2.77");
  EXPECT_TRUE(home.returning);
  EXPECT_FALSE(home.name_failing);
  // Not remembered since the restart: it hashes.
  EXPECT_EQ(home.lane, WorkerPool::Lane::Hashing);
  const WorkerPool::Ticket away = TicketOf(LoginPath("Kestrel", "secret"), "10.1.3.1");
  EXPECT_FALSE(away.returning);
  EXPECT_TRUE(away.name_failing);
  // An IPv6 player's network is the /48 of its site; another name's networks are not its own.
  EXPECT_TRUE(Returning("Wren", "2001:db8:1:ff::9"));
  EXPECT_FALSE(Returning("Wren", "2001:db8:2::1"));
  EXPECT_FALSE(Returning("Wren", "10.1.2.3"));
  EXPECT_FALSE(Returning("Merlin", "10.1.2.3"));

  // What the database holds tells nobody where they play: 32-byte keyed hashes, the key in a
  // file of the owner's alone beside it.
  EXPECT_EQ(Column(db_, "SELECT length(network) FROM known_networks"),
            (std::vector<std::string>{"32", "32"}));
  const std::string bytes = FileBytes(db_);
  for (const char* clear : {"10.1.2", "2001:db8", "db8:1"}) {
    EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
  }
  struct stat s {};
  ASSERT_EQ(stat((db_ + ".networks-key").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  EXPECT_EQ(s.st_size, 32);
  // Without its key the networks tell nothing, even to the server.
  ASSERT_EQ(unlink((db_ + ".networks-key").c_str()), 0);
  Restart();
  EXPECT_FALSE(Returning("Kestrel", "10.1.2.3"));
}

// Every way a check passes keeps the network: a login that hashed, a verified upload, and a
// remembered password from a network new to the name, which therefore goes to the database lane
// instead of being answered at once; from a network already known it is answered at once.
TEST_F(ReturningPlayersTest, EveryPassedCheckKeepsItsNetwork) {
  ASSERT_TRUE(server_->AddAccount("Kestrel", "secret"));
  ASSERT_TRUE(server_->AddAccount("Wren", "secret"));
  EXPECT_EQ(Login("Kestrel", "secret", "10.1.0.1").rfind("Password Correct|", 0), 0u);
  EXPECT_EQ(BodyOf(server_->Answer(
                GameRequest(UploadPath("Wren", "secret", test::LocalRecord(50, "W"))),
                "10.2.0.1")),
            "Score received");
  Routed elsewhere = server_->Route(GameRequest(LoginPath("Kestrel", "secret")), "10.3.0.1");
  ASSERT_TRUE(elsewhere.job);
  EXPECT_EQ(elsewhere.ticket.lane, WorkerPool::Lane::Database);
  EXPECT_FALSE(elsewhere.ticket.returning);
  EXPECT_EQ(BodyOf(elsewhere.job()).rfind("Password Correct|", 0), 0u);
  const Routed again = server_->Route(GameRequest(LoginPath("Kestrel", "secret")), "10.3.0.2");
  EXPECT_FALSE(again.job);
  EXPECT_EQ(StatusOf(again.reply), 200);
  // A remembered upload from a network new to the name.
  Routed upload = server_->Route(
      GameRequest(UploadPath("Kestrel", "secret", test::LocalRecord(60, "K"))), "10.5.0.1");
  ASSERT_TRUE(upload.job);
  EXPECT_EQ(upload.ticket.lane, WorkerPool::Lane::Database);
  EXPECT_EQ(BodyOf(upload.job()), "Score received");
  EXPECT_TRUE(Returning("Kestrel", "10.5.0.2"));
  // A failed check keeps nothing.
  EXPECT_EQ(Login("Kestrel", "guess", "10.4.0.1"), "Password Incorrect");
  Restart();
  EXPECT_TRUE(Returning("Kestrel", "10.1.0.9"));
  EXPECT_TRUE(Returning("Wren", "10.2.0.9"));
  EXPECT_TRUE(Returning("Kestrel", "10.3.0.9"));
  EXPECT_FALSE(Returning("Kestrel", "10.4.0.1"));
}

// A name's own network stands first for one check of it at a time, lent back when the check's
// job ends, run or not; a wrong password for the name from there ends it for the failure
// window, one from elsewhere does not, and neither touches another name's.
TEST_F(ReturningPlayersTest, AKnownNetworkStandsFirstForOneCheckAtATime) {
  ASSERT_EQ(Login("Kestrel", "secret", "10.1.2.3").rfind("Welcome!|", 0), 0u);
  ASSERT_EQ(Login("Wren", "secret", "10.1.2.4").rfind("Welcome!|", 0), 0u);
  Restart();
  auto now = ScoreServer::Clock::now();
  server_->SetClock([&now] { return now; });
  const auto route = [&](const std::string& password, const std::string& peer) {
    return server_->Route(GameRequest(LoginPath("Kestrel", password)), peer);
  };
  {
    Routed first = route("secret", "10.1.2.10");
    ASSERT_TRUE(first.job);
    EXPECT_TRUE(first.ticket.returning);
    EXPECT_FALSE(route("secret", "10.1.2.11").ticket.returning);
    EXPECT_TRUE(Returning("Wren", "10.1.2.12"));
  }
  EXPECT_TRUE(Returning("Kestrel", "10.1.2.13"));
  EXPECT_EQ(Login("Kestrel", "guess", "10.9.0.1"), "Password Incorrect");
  EXPECT_TRUE(Returning("Kestrel", "10.1.2.14"));
  EXPECT_EQ(Login("Kestrel", "guess", "10.1.2.15"), "Password Incorrect");
  const auto failed = now;
  now = failed + std::chrono::seconds(59);
  EXPECT_FALSE(Returning("Kestrel", "10.1.2.16"));
  EXPECT_TRUE(Returning("Wren", "10.1.2.17"));
  now = failed + std::chrono::seconds(61);
  EXPECT_TRUE(Returning("Kestrel", "10.1.2.18"));
}

// Each player keeps its 8 networks that passed a check most recently: a ninth drops the one
// that passed least recently, not the first one kept, and so it stays after a restart.
TEST_F(ReturningPlayersTest, APlayerKeepsItsEightLatestNetworks) {
  const auto network = [](int i) { return "10.1." + std::to_string(i) + ".1"; };
  ASSERT_EQ(Login("Kestrel", "secret", network(0)).rfind("Welcome!|", 0), 0u);
  for (int i = 1; i < 8; ++i) {
    ASSERT_EQ(Login("Kestrel", "secret", network(i)).rfind("Password Correct|", 0), 0u) << i;
  }
  Restart();
  // Checked again (hashed, after the restart): the first is now the latest.
  ASSERT_EQ(Login("Kestrel", "secret", network(0)).rfind("Password Correct|", 0), 0u);
  ASSERT_EQ(Login("Kestrel", "secret", network(8)).rfind("Password Correct|", 0), 0u);
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(Returning("Kestrel", network(i)), i != 1) << i;
  Restart();
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(Returning("Kestrel", network(i)), i != 1) << i;
  EXPECT_EQ(Column(db_, "SELECT COUNT(*) FROM known_networks"), (std::vector<std::string>{"8"}));
}

// A database as the build before this table made it: its accounts and records are all there,
// the table is added, and a player's networks are kept from the next login.
TEST(KnownNetworksStoreTest, AnEarlierDatabaseGainsTheTableWithNothingLost) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/old.db";
  {
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &old), SQLITE_OK);
    const std::string hash = HashPassword("secret", 1);
    const std::string schema =
        "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        "  password_hash TEXT NOT NULL);"
        "CREATE TABLE best_records(account_id INTEGER NOT NULL REFERENCES accounts(id),"
        "  table_id INTEGER NOT NULL, score INTEGER NOT NULL, record_line TEXT NOT NULL,"
        "  values_line TEXT NOT NULL, arrival INTEGER NOT NULL,"
        "  PRIMARY KEY(account_id, table_id));"
        "CREATE INDEX best_records_by_table ON best_records(table_id, score DESC, arrival);"
        "INSERT INTO accounts(name, password_hash) VALUES('Kestrel', '" + hash + "');"
        "INSERT INTO best_records VALUES(1, 0, 70, '70|Kes|0|0|0|0|0|0', 'v', 1);";
    ASSERT_EQ(sqlite3_exec(old, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(old);
  }
  {
    ScoreServer server;
    test::OpenQuietServer(&server, db);
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(test::TablePath("0")))).rfind("70|Kes|", 0), 0u);
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.1.0.1"))
                  .rfind("Password Correct|", 0),
              0u);
    server.Close();
  }
  EXPECT_EQ(Column(db, "SELECT name || ' ' || password_hash FROM accounts").size(), 1u);
  EXPECT_EQ(Column(db, "SELECT score FROM best_records"), (std::vector<std::string>{"70"}));
  EXPECT_EQ(Column(db, "SELECT COUNT(*) FROM known_networks"), (std::vector<std::string>{"1"}));
}

// A key file that is not a key is refused at the start, not replaced: replacing it would
// forget every player's networks without a word.
TEST(KnownNetworksStoreTest, AKeyFileThatIsNoKeyIsRefused) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/k.db";
  std::ofstream(db + ".networks-key") << "short";
  ScoreServer server;
  std::string error;
  EXPECT_FALSE(server.Open(db, &error));
  EXPECT_NE(error.find("networks-key"), std::string::npos) << error;
  EXPECT_EQ(FileBytes(db + ".networks-key"), "short");
}

}  // namespace
}  // namespace ku_score_server
