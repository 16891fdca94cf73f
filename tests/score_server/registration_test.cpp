// The registration of new accounts: its limits refuse before any job and charge no other limit,
// their room goes back whenever no account is made, no limit of the whole server refuses anyone,
// and accounts nobody used are forgotten (past a bound, the oldest in a batch; after a day in
// any case) whole, while every account that was used, and every older one, stays.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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
using test::GameRequest;
using test::LoginPath;
using test::StatusOf;
using test::UploadPath;
using WallClock = std::chrono::system_clock;

// The names of the accounts in db, in order.
std::vector<std::string> Accounts(const std::string& db) {
  return test::Column(db, "SELECT name FROM accounts ORDER BY name");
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
// address and per network, a write refused while another connection holds the database's write
// lock leaves the room for the next try.
TEST_F(RegistrationTest, ARegistrationThatMakesNoAccountGivesItsRoomBack) {
  ClientLimits limits = NoClientLimits();
  limits.registrations = limits.network_registrations = 1;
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

// A registration over its address's or its network's limit is refused as the request is routed,
// to be sent after the refusal's pause, with no job for a worker or the database: a login of a
// free name, and an upload of one too (which would make its account as that login would), so
// that a flood of either under made-up names takes no worker's room from the players. It takes
// nothing from the other limit, and a login or an upload of an account that exists, from the
// same network, still gets its check. Fresh networks are never refused, however many come: there
// is no limit of the whole server.
TEST_F(RegistrationTest, RegistrationsOverTheirLimitsAreRefusedBeforeAnyJob) {
  ClientLimits limits = NoClientLimits();
  limits.registrations = 1;
  limits.network_registrations = 2;
  server_.SetLimits(limits);
  const struct {
    bool upload;
    const char* name;
    const char* peer;
    const char* reply;  // the start of the job's reply; null: refused 429 before any job
  } steps[] = {
      {false, "Kestrel", "10.0.0.1", "Welcome!|"},
      {false, "Wren", "10.0.0.1", nullptr},  // the address's one account is made
      {true, "Wren", "10.0.0.1", nullptr},
      {false, "Heron", "10.0.0.2", "Welcome!|"},  // its network still had room for one more
      {false, "Robin", "10.0.0.3", nullptr},      // now the network has none
      {true, "Robin", "10.0.0.3", nullptr},
      {true, "Robin", "10.0.0.4", nullptr},
      {false, "Kestrel", "10.0.0.3", "Password Correct|"},  // a login, from the same network
      {true, "Heron", "10.0.0.3", "Score received"},        // an upload of an account there
      {true, "Finch", "10.0.1.1", "Score received"},        // a free name's, from elsewhere
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.upload ? "upload " : "login ") + step.name + " from " +
                 step.peer);
    const std::string path = step.upload
                                 ? UploadPath(step.name, "secret", test::LocalRecord(50, step.name))
                                 : LoginPath(step.name, "secret");
    Routed routed = server_.Route(GameRequest(path), step.peer);
    if (step.reply != nullptr) {
      ASSERT_TRUE(routed.job) << routed.reply;
      EXPECT_EQ(BodyOf(routed.job()).rfind(step.reply, 0), 0u);
      continue;
    }
    EXPECT_FALSE(routed.job);
    EXPECT_TRUE(routed.refusal);
    EXPECT_EQ(StatusOf(routed.reply), 429);
    EXPECT_EQ(BodyOf(routed.reply).rfind("Too many new accounts from your ", 0), 0u)
        << routed.reply;
    EXPECT_NE(routed.reply.find("Retry-After: "), std::string::npos) << routed.reply;
  }
  EXPECT_EQ(Accounts(db_), (std::vector<std::string>{"Finch", "Heron", "Kestrel"}));
  for (int site = 1; site <= 40; ++site) {
    const std::string peer = "2001:db8:" + std::to_string(site) + "::1";
    ASSERT_TRUE(Welcomed(Login("Site" + std::to_string(site), peer))) << peer;
  }
}

// Past the bound of unused accounts, making one forgets the oldest unused ones, a tenth of the
// bound at once, so the next registrations forget none; the accounts that were used (one logged
// in again, one stored a record), though older, stay.
TEST_F(RegistrationTest, PastTheBoundTheOldestUnusedAccountsGoInABatch) {
  ClientLimits limits = NoClientLimits();
  limits.unused_accounts = 20;
  server_.SetLimits(limits);
  ASSERT_TRUE(Welcomed(Login("Again", "10.0.0.1")));
  ASSERT_TRUE(Welcomed(Login("Scorer", "10.0.0.1")));
  ASSERT_EQ(BodyOf(Login("Again", "10.0.0.1")).rfind("Password Correct|", 0), 0u);
  ASSERT_EQ(BodyOf(server_.Answer(
                GameRequest(UploadPath("Scorer", "secret", test::LocalRecord(70, "Sco"))),
                "10.0.0.1")),
            "Score received");
  std::vector<std::string> expected = {"Again", "Scorer"};
  for (int i = 10; i < 30; ++i) {
    const std::string name = "Unused" + std::to_string(i);
    ASSERT_TRUE(Welcomed(Login(name, "10.0.1.1")));
    expected.push_back(name);
  }
  EXPECT_EQ(Accounts(db_).size(), 22u);
  ASSERT_TRUE(Welcomed(Login("Next1", "10.0.2.1")));
  expected.erase(expected.begin() + 2, expected.begin() + 4);
  expected.push_back("Next1");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Accounts(db_), expected);
  ASSERT_TRUE(Welcomed(Login("Next2", "10.0.2.1")));
  expected.push_back("Next2");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Accounts(db_), expected);
}

// A forgotten account answers for nothing: its remembered password neither logs in nor stores
// an upload anywhere. While its name is free, the next login, or the next upload (the game logs
// in once a session), makes it anew; once someone else has made it, the old password is refused
// and stores nothing in the new owner's account.
TEST_F(RegistrationTest, AForgottenAccountNoLongerAnswersForItself) {
  ClientLimits limits = NoClientLimits();
  limits.unused_accounts = 2;
  server_.SetLimits(limits);
  const auto push_out = [this](const std::string& tag, const std::string& name) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(Welcomed(Login(tag + std::to_string(i), "10.0.9.1", "other")));
    }
    const std::vector<std::string> left = Accounts(db_);
    ASSERT_EQ(std::count(left.begin(), left.end(), name), 0);
  };
  const auto upload = [this](const std::string& name, const std::string& password,
                             int64_t score) {
    return server_.Answer(
        GameRequest(UploadPath(name, password, test::LocalRecord(score, name))), "10.0.0.1");
  };
  const auto table = [this] {
    return BodyOf(server_.Answer(GameRequest(test::TablePath("0")), "10.0.0.1"));
  };
  ASSERT_TRUE(Welcomed(Login("Alice", "10.0.0.1")));
  push_out("Flood", "Alice");
  EXPECT_EQ(BodyOf(upload("Alice", "secret", 123456)), "Score received");
  EXPECT_NE(table().find("123456|Alice|"), std::string::npos);
  EXPECT_EQ(BodyOf(Login("Alice", "10.0.0.1")).rfind("Password Correct|", 0), 0u);

  ASSERT_TRUE(Welcomed(Login("Bobby", "10.0.0.1")));
  push_out("More", "Bobby");
  ASSERT_TRUE(Welcomed(Login("Bobby", "10.0.5.1", "mallory")));
  EXPECT_EQ(StatusOf(Login("Bobby", "10.0.0.1")), 403);
  EXPECT_EQ(StatusOf(upload("Bobby", "secret", 654321)), 403);
  EXPECT_EQ(table().find("654321"), std::string::npos);
  EXPECT_EQ(BodyOf(Login("Bobby", "10.0.5.1", "mallory")).rfind("Password Correct|", 0), 0u);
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

namespace ku_score_server {
namespace {

// A new player's first session: the game logs in once, and uploads later in the session.
// The account made by that login is forgotten meanwhile (twelve other unused accounts made past
// a bound of ten): the upload makes it anew, as the login would, and the record is stored.
TEST_F(RegistrationTest, ANewPlayersUploadIsStoredWhenItsAccountWasForgottenInTheSession) {
  ClientLimits limits = NoClientLimits();
  limits.unused_accounts = 10;
  server_.SetLimits(limits);
  ASSERT_TRUE(Welcomed(Login("newbie1", "10.0.0.1")));
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(Welcomed(Login("other" + std::to_string(i), "10.0.1.1")));
  std::vector<std::string> left = Accounts(db_);
  ASSERT_EQ(std::count(left.begin(), left.end(), "newbie1"), 0);
  for (const int64_t score : {500, 700}) {
    EXPECT_EQ(BodyOf(server_.Answer(
                  GameRequest(UploadPath("newbie1", "secret", test::LocalRecord(score, "Newbie"))),
                  "10.0.0.1")),
              "Score received");
  }
  EXPECT_EQ(BodyOf(server_.Answer(GameRequest(test::TablePath("0")))).rfind("700|Newbie|", 0), 0u);
  // Under the registration limits of a login: none left, none made.
  limits.registrations = 1;
  server_.SetLimits(limits);
  ASSERT_TRUE(Welcomed(Login("Spender", "10.0.7.1")));
  EXPECT_EQ(BodyOf(server_.Answer(
                GameRequest(UploadPath("Another", "secret", test::LocalRecord(5, "A"))),
                "10.0.7.1")),
            "Too many new accounts from your address; try again later");
  left = Accounts(db_);
  EXPECT_EQ(std::count(left.begin(), left.end(), "Another"), 0);
}

// Jobs routed while their account was there and run once it was forgotten (a day unused, then
// another registration): a login is not answered as correct, and an upload is stored in the
// account of its own name made anew, never in the account made meanwhile, which may have been
// given the forgotten one's id. The reply says received only when the record is stored.
TEST_F(RegistrationTest, JobsOfAnAccountForgottenBeforeTheyRanAnswerForNoOtherAccount) {
  ASSERT_TRUE(Welcomed(Login("Alice", "10.0.0.1")));
  // Remembered from the registration, so both jobs go without a hash.
  Routed login = server_.Route(GameRequest(LoginPath("Alice", "secret")), "10.0.0.1");
  Routed upload = server_.Route(
      GameRequest(UploadPath("Alice", "secret", test::LocalRecord(4242, "Alice"))), "10.0.0.1");
  ASSERT_TRUE(login.job && upload.job);
  now_ += std::chrono::hours(25);
  ASSERT_TRUE(Welcomed(Login("Newcomer", "10.0.1.1")));
  ASSERT_EQ(Accounts(db_), (std::vector<std::string>{"Newcomer"}));
  EXPECT_EQ(BodyOf(login.job()), "The account is being changed; try again in a moment");
  const std::string stored = BodyOf(upload.job());
  const std::string table = BodyOf(server_.Answer(GameRequest(test::TablePath("0"))));
  EXPECT_EQ(stored == "Score received", table.find("4242|Alice|") != std::string::npos)
      << stored << "\n" << table;
  EXPECT_EQ(stored, "Score received");
  const std::vector<std::string> owners = test::Column(
      db_, "SELECT a.name FROM best_records b JOIN accounts a ON a.id = b.account_id");
  EXPECT_EQ(owners, (std::vector<std::string>{"Alice"}));
}

// The CPU time the calling thread, or thread, has used so far.
std::chrono::nanoseconds CpuTime(clockid_t clock) {
  timespec at{};
  clock_gettime(clock, &at);
  return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}
std::chrono::nanoseconds CpuTimeOf(std::thread& thread) {
  clockid_t clock;
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return {};
  return CpuTime(clock);
}

// An upload whose password is being checked when its account is forgotten (unused, after a
// restart): the password matched an account that is no longer there, and the upload, as the
// login would, makes the name's account anew and stores its record in it. The account goes in
// the middle of the check: another connection takes the store's write lock and removes the
// account as the store forgets one, so the job still reads it and its first write after the hash
// waits for the removal; the removal goes in once the job's thread has spent half of a hash's CPU
// (measured here), long after its reading.
TEST_F(RegistrationTest, AnUploadWhoseAccountIsForgottenWhileItsPasswordIsCheckedMakesItAnew) {
  // At the real cost, so that the check takes far longer than the reading before it.
  server_.SetHashCost(kDefaultHashCost);
  ASSERT_TRUE(Welcomed(Login("Alice", "10.0.0.1")));
  server_.Close();
  ScoreServer restarted;
  test::OpenQuietServer(&restarted, db_);
  const std::vector<std::string> before =
      test::Column(db_, "SELECT id || ' ' || password_hash FROM accounts WHERE name = 'Alice'");
  ASSERT_EQ(before.size(), 1u);
  const std::string old_id = before[0].substr(0, before[0].find(' '));
  const std::string stored_hash = before[0].substr(before[0].find(' ') + 1);
  auto hash_cpu = std::chrono::nanoseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = CpuTime(CLOCK_THREAD_CPUTIME_ID);
    ASSERT_TRUE(PasswordMatches("secret", stored_hash));
    hash_cpu = std::min(hash_cpu, CpuTime(CLOCK_THREAD_CPUTIME_ID) - start);
  }

  Routed upload = restarted.Route(
      GameRequest(UploadPath("Alice", "secret", test::LocalRecord(4242, "Alice"))), "10.0.0.1");
  ASSERT_TRUE(upload.job) << upload.reply;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &other), SQLITE_OK);
  const std::string forget = "BEGIN IMMEDIATE;"
                             "DELETE FROM known_networks WHERE account_id = " + old_id + ";"
                             "DELETE FROM accounts WHERE id = " + old_id + ";";
  ASSERT_EQ(sqlite3_exec(other, forget.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  std::atomic<bool> done{false};
  std::string reply;
  std::thread job([&] {
    reply = upload.job();
    done = true;
  });
  while (!done && CpuTimeOf(job) < hash_cpu / 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool ended_first = done;
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  job.join();
  ASSERT_FALSE(ended_first) << "the job ended before the account went: " << reply;
  EXPECT_EQ(BodyOf(reply), "Score received");
  EXPECT_EQ(test::Column(
                db_, "SELECT a.name FROM best_records b JOIN accounts a ON a.id = b.account_id"),
            (std::vector<std::string>{"Alice"}));
  EXPECT_NE(BodyOf(restarted.Answer(GameRequest(test::TablePath("0")))).find("4242|Alice|"),
            std::string::npos);
}

// The names the serve loop knows to have no account: a player's own name is never taken for a
// registration (its login is not refused for the address's spent registrations), and a
// forgotten name is one again (over the limits its login is refused before any job).
TEST_F(RegistrationTest, TheRegistrationLimitsHoldOnlyForNamesWithoutAnAccount) {
  ClientLimits limits = NoClientLimits();
  limits.registrations = 1;
  server_.SetLimits(limits);
  ASSERT_TRUE(server_.AddAccount("Seeded", "secret"));
  ASSERT_TRUE(Welcomed(Login("Unused", "10.0.0.1")));
  EXPECT_EQ(StatusOf(Login("Spent", "10.0.0.1")), 429);
  // Not remembered: its check needs the store, and the room for new accounts is none of its.
  EXPECT_EQ(BodyOf(Login("Seeded", "10.0.0.1")).rfind("Password Correct|", 0), 0u);
  now_ += std::chrono::hours(25);
  ASSERT_TRUE(Welcomed(Login("Forgetter", "10.0.2.1")));
  ASSERT_EQ(Accounts(db_), (std::vector<std::string>{"Forgetter", "Seeded"}));
  const Routed again = server_.Route(GameRequest(LoginPath("Unused", "secret")), "10.0.0.1");
  EXPECT_FALSE(again.job);
  EXPECT_TRUE(again.refusal);
  EXPECT_EQ(BodyOf(again.reply), "Too many new accounts from your address; try again later");
}

// A database of an earlier build counted an account's passes from 0 and did not mark the
// account of a stored record used: such an account, however old, is never forgotten, nor does
// its record keep the others from going.
TEST(RegistrationStoreTest, AnAccountWithARecordIsNeverForgottenWhateverItsPasses) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/s.db";
  ScoreStore store;
  std::string error;
  ASSERT_TRUE(store.Open(db, &error)) << error;
  int64_t scorer = 0;
  ASSERT_EQ(store.AddAccount("Scorer", "$y$hash", 100, &scorer), StoreResult::Done);
  ASSERT_EQ(store.AddAccount("Idle", "$y$hash", 100), StoreResult::Done);
  ASSERT_EQ(store.KeepBest(scorer, 0, {70, "70|Scorer|0|0|0|0|0|0", "0"}), StoreResult::Done);
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(file, "UPDATE accounts SET passes = 0", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(file);
  Forgotten gone;
  EXPECT_EQ(store.ForgetUnused(1000, 10, nullptr, &gone), 1);
  EXPECT_EQ(gone.names, (std::vector<std::string>{"Idle"}));
  store.Close();
  EXPECT_EQ(Accounts(db), (std::vector<std::string>{"Scorer"}));
}

}  // namespace
}  // namespace ku_score_server
