// The registration of new accounts: the room of its limits goes back whenever no account is
// made, a server-wide limit bounds what fresh networks can make together, and accounts nobody
// used are forgotten after a day while every account that was used, and every older one, stays.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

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
using test::GameRequest;
using test::LoginPath;
using test::StatusOf;
using test::UploadPath;
using WallClock = std::chrono::system_clock;

// The names of the accounts in db, in order.
std::vector<std::string> Accounts(const std::string& db) {
  sqlite3* handle = nullptr;
  std::vector<std::string> names;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) return names;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT name FROM accounts ORDER BY name", -1, &stmt,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return names;
}

class RegistrationTest : public ::testing::Test {
 protected:
  RegistrationTest() {
    test::OpenQuietServer(&server_, db_);
    server_.SetWallClock([this] { return now_; });
  }
  std::string Login(const std::string& name, const std::string& peer,
                    const std::string& password = "secret") {
    return server_.Answer(GameRequest(LoginPath(name, password)), peer);
  }
  static bool Welcomed(const std::string& reply) {
    return BodyOf(reply).rfind("Welcome!|", 0) == 0;
  }

  const test::TempFolder folder_;
  const std::string db_ = folder_.path() + "/r.db";
  ScoreServer server_;
  WallClock::time_point now_ = WallClock::now();
};

// A registration that makes no account keeps none of the room: with one account an hour per
// address, per network and for the server, a write refused while another connection holds the database's write
// lock leaves the room for the next try.
TEST_F(RegistrationTest, ARegistrationThatMakesNoAccountGivesItsRoomBack) {
  ClientLimits limits = NoClientLimits();
  limits.registrations = limits.network_registrations = limits.server_registrations = 1;
  server_.SetLimits(limits);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(StatusOf(Login("Kestrel", "10.0.0.1")), 503);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Welcomed(Login("Kestrel", "10.0.0.1")));
  // The room is used now.
  EXPECT_FALSE(Welcomed(Login("Wren", "10.0.0.1")));
}

// Fresh networks are never refused by a per-network limit; the server's limit refuses them all
// together once its room is used, with a wait the client can read, and each refusal costs no
// hash and leaves the other limits' room alone.
TEST_F(RegistrationTest, RegistrationsFromFreshNetworksShareTheServersRoom) {
  ClientLimits limits = NoClientLimits();
  limits.registrations = limits.network_registrations = 1;
  limits.server_registrations = 2;
  server_.SetLimits(limits);
  EXPECT_TRUE(Welcomed(Login("Kestrel", "2001:db8:1::1")));
  EXPECT_TRUE(Welcomed(Login("Wren", "2001:db8:2::1")));
  const std::string refused = Login("Heron", "2001:db8:3::1");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused;
  EXPECT_EQ(Accounts(db_), (std::vector<std::string>{"Kestrel", "Wren"}));
}

// An account made a day ago that nobody used since is forgotten at a later registration, with
// its networks; one that logged in again (even with a password remembered from its own network),
// one that stored a record, one seeded by the operator, and one younger than a day all stay.
TEST_F(RegistrationTest, OnlyAccountsNobodyUsedForADayAreForgotten) {
  ASSERT_TRUE(server_.AddAccount("Seeded", "secret"));
  for (const char* name : {"Unused", "Again", "Scorer"}) ASSERT_TRUE(Welcomed(Login(name, "10.0.0.1")));
  EXPECT_EQ(BodyOf(Login("Again", "10.0.0.1")).rfind("Password Correct|", 0), 0u);
  EXPECT_EQ(BodyOf(server_.Answer(
                GameRequest(UploadPath("Scorer", "secret", test::LocalRecord(70, "Sco"))),
                "10.0.0.1")),
            "Score received");
  now_ += std::chrono::hours(24) - std::chrono::seconds(1);
  ASSERT_TRUE(Welcomed(Login("Young", "10.0.0.2")));
  EXPECT_EQ(Accounts(db_),
            (std::vector<std::string>{"Again", "Scorer", "Seeded", "Unused", "Young"}));
  now_ += std::chrono::seconds(2);
  ASSERT_TRUE(Welcomed(Login("Later", "10.0.0.3")));
  EXPECT_EQ(Accounts(db_),
            (std::vector<std::string>{"Again", "Later", "Scorer", "Seeded", "Young"}));
  // Its name is free again.
  EXPECT_TRUE(Welcomed(Login("Unused", "10.0.0.1", "other")));
}

// A database made before accounts kept their use gains the columns at its first start (and
// keeps them at the next), and none of its accounts is ever taken for unused.
TEST(RegistrationStoreTest, AnEarlierDatabasesAccountsAreNeverForgotten) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/old.db";
  {
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &old), SQLITE_OK);
    const std::string schema =
        "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        "  password_hash TEXT NOT NULL);"
        "INSERT INTO accounts(name, password_hash) VALUES('Kestrel', '" +
        HashPassword("secret", 1) + "');";
    ASSERT_EQ(sqlite3_exec(old, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(old);
  }
  const WallClock::time_point start = WallClock::now();
  for (const char* name : {"Wren", "Heron"}) {
    ScoreServer server;
    test::OpenQuietServer(&server, db);
    const WallClock::time_point at = start + std::chrono::hours(name[0] == 'W' ? 0 : 48);
    server.SetWallClock([at] { return at; });
    EXPECT_EQ(BodyOf(server.Answer(GameRequest(LoginPath(name, "secret")), "10.0.0.1"))
                  .rfind("Welcome!|", 0),
              0u) << name;
  }
  EXPECT_EQ(Accounts(db), (std::vector<std::string>{"Heron", "Kestrel"}));
}

}  // namespace
}  // namespace ku_score_server
