// The score server's answers to the game's requests: registration and login with their
// refusals, uploads that keep one best per player and table, and tables the game parses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "frontend/front_end_state.h"
#include "online/online_loop_state.h"
#include "online/online_refresh.h"
#include "online/online_tab.h"
#include "online/score_requests.h"
#include "online/stand_in_server.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "score_server.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::LocalRecord;
using test::LoginPath;
using test::StatusOf;
using test::TablePath;
using test::UploadPath;

class ScoreServerProtocolTest : public ::testing::Test {
 protected:
  ScoreServerProtocolTest() {
    std::string error;
    EXPECT_TRUE(server_.Open(":memory:", &error)) << error;
    server_.SetHashCost(1);
    server_.SetLimits(NoClientLimits());
    server_.SetMessageOfTheDay("Hi");
  }
  void TearDown() override {
    cv::RegName = cv::RegPass = "";
    cv::ThisIsHigh = nullptr;
    cv::AltScores.clear();
  }
  std::string Ask(const std::string& path) { return server_.Answer(GameRequest(path)); }
  // The scores of a table as the game reads them from the download.
  std::vector<int64_t> TableScores(const std::string& id) {
    std::string body = BodyOf(Ask(TablePath(id)));
    std::erase(body, '\r');
    cv::AltScores.clear();
    cv::ParseOnlineTable(body, [](const cv::ScoreRef&) {});
    std::vector<int64_t> scores;
    for (const cv::ScoreRef& r : cv::AltScores) scores.push_back(r->Score);
    return scores;
  }

  ScoreServer server_;
};

TEST_F(ScoreServerProtocolTest, LoginRegistersChecksAndRefusesWithAReason) {
  const std::string name_limits = "Name must be 4 to 32 characters";
  const std::string password_limits = "Password must be 4 to 64 characters";
  struct Case {
    std::string name, password;
    int status;
    std::string body;
  } cases[] = {
      {"Kestrel", "secret", 200, "Welcome!|Hi"},
      {"Kestrel", "secret", 200, "Password Correct|Hi"},
      {"Kestrel", "Secret", 403, "Password Incorrect"},
      {"kestrel", "Secret", 200, "Welcome!|Hi"},  // names are told apart by case
      {"Kes", "secret", 400, name_limits},
      {std::string(33, 'n'), "secret", 400, name_limits},
      {std::string(32, 'n'), "secret", 200, "Welcome!|Hi"},
      {"Merlin", std::string(65, 'p'), 400, password_limits},
      {"Merlin", "abc", 400, password_limits},
      {"Merlin", std::string(64, 'p'), 200, "Welcome!|Hi"},
      {"Mer\tlin", "secret", 400, "Name holds characters that are not allowed"},
      {"Hobby", "se\x7f" "cret", 400, "Password holds characters that are not allowed"},
      {"Hobby", "a|b|c", 200, "Welcome!|Hi"},  // the token's password runs to its end
      {"Hobby", "a|b|c", 200, "Password Correct|Hi"},
      {"Hobby", "a|b|", 403, "Password Incorrect"},
  };
  for (const Case& c : cases) {
    const std::string reply = Ask(LoginPath(c.name, c.password));
    EXPECT_EQ(StatusOf(reply), c.status) << c.name << " " << c.password;
    EXPECT_EQ(BodyOf(reply), c.body) << c.name << " " << c.password;
    EXPECT_EQ(cv::LoginAccepted(BodyOf(reply)), c.status == 200);
  }
  const std::string week = std::to_string(cv::GameWeek);
  const std::string bad_logins[] = {
      "0A1B",
      cv::Scramble("Kestrel|" + test::Token("Merlin", "secret"), ""),  // the token's name differs
      cv::Scramble("Kestrel", ""),
      "3a" + cv::Scramble("Kestrel|" + test::Token("Kestrel", "secret"), "").substr(2),
  };
  for (const std::string& input : bad_logins) {
    const std::string reply = Ask("/mervane/login.php?week=" + week + "&input=" + input);
    EXPECT_EQ(StatusOf(reply), 400) << input;
    EXPECT_EQ(BodyOf(reply), "Bad login: the request does not read back");
  }
}

TEST_F(ScoreServerProtocolTest, UploadsNeedTheAccountsPasswordAndAWellFormedRecord) {
  ASSERT_TRUE(server_.AddAccount("Kestrel", "secret"));
  struct Case {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {UploadPath("Kestrel", "wrong", LocalRecord(10, "K")), 403, "Not logged in"},
      {UploadPath("Kestrel", "secret", LocalRecord(10, "K", 10)), 400,
       "Bad record: the level must be 0 to 9"},
      {"/mervane/scores.php?Week=" + std::to_string(cv::GameWeek) + "&Input=" +
           cv::Scramble("Kestrel|" + test::Token("Kestrel", "secret") + "|1|K|0", ""),
       400, "Bad record: 39 fields expected"},
      {UploadPath("Kestrel", "secret", LocalRecord(10, "K")), 200, "Score received"},
      {UploadPath("Kestrel", "secret", LocalRecord(5, "K")), 200,
       "Score received; your best stays higher"},
  };
  for (const Case& c : cases) {
    const std::string reply = Ask(c.path);
    EXPECT_EQ(StatusOf(reply), c.status) << c.body;
    EXPECT_EQ(BodyOf(reply), c.body);
  }
  EXPECT_EQ(server_.uploads(), 2);
  EXPECT_EQ(TableScores("0"), (std::vector<int64_t>{10}));
}

TEST_F(ScoreServerProtocolTest, TablesHoldEachPlayersBestHighestFirstThirtyAtMost) {
  for (int i = 1; i <= 31; ++i) {
    const std::string name = "Player" + std::to_string(i);
    ASSERT_TRUE(server_.AddAccount(name, "secret"));
    Ask(UploadPath(name, "secret", LocalRecord(i * 10, name)));
    Ask(UploadPath(name, "secret", LocalRecord(i * 10 - 5, name)));  // below the best: kept out
  }
  const std::vector<int64_t> table = TableScores("0");
  ASSERT_EQ(table.size(), 30u);
  EXPECT_EQ(table.front(), 310);
  EXPECT_EQ(table.back(), 20);
  // Each downloaded record is the upload as the game stored it.
  EXPECT_EQ(cv::AltScores.front()->Name, "Player31");
  EXPECT_EQ(cv::AltScores.front()->GameMode, -1);
  EXPECT_EQ(cv::AltScores.front()->Best[1], 31);
  // No table, or no such path: a markup page, which the game reads as "no table".
  for (const std::string& path : {TablePath("5"), TablePath("x1"), TablePath("99999999999"),
                                  std::string("/mervane/tables/1/0.txt"), std::string("/")}) {
    const std::string reply = Ask(path);
    EXPECT_EQ(StatusOf(reply), 404) << path;
    EXPECT_NE(BodyOf(reply).find("<head>"), std::string::npos) << path;
  }
  EXPECT_EQ(StatusOf(server_.Answer("POST /x HTTP/1.0\n\n")), 405);
  EXPECT_EQ(StatusOf(server_.Answer("\n\n")), 400);
}

// The paces per address: an address's own limits never touch another's, and a name's owner logs
// in whatever another address tries. The operator's lines never carry a password or a token.
TEST_F(ScoreServerProtocolTest, PacesPerAddressAndPerNameFromOneAddress) {
  std::vector<std::string> lines;
  server_.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server_.AddAccount("Kestrel", "secret"));
  const auto login = [&](const std::string& name, const std::string& password,
                         const std::string& peer) {
    return server_.Answer(GameRequest(LoginPath(name, password)), peer);
  };
  const std::string many_logins = "Too many logins from your address; try again later";
  const std::string many_failures = "Too many failed logins for this name; try again later";

  ClientLimits limits = NoClientLimits();
  limits.checks = 10;
  // A window long enough that no room comes back while the test runs, however slowly.
  limits.checks_window = std::chrono::hours(1);
  server_.SetLimits(limits);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(StatusOf(login("Kestrel", "secret", "10.0.0.1")), 200);
  const std::string refused = login("Kestrel", "secret", "10.0.0.1");
  EXPECT_EQ(StatusOf(refused), 429);
  EXPECT_EQ(BodyOf(refused), many_logins);
  EXPECT_FALSE(cv::LoginAccepted(BodyOf(refused)));
  EXPECT_EQ(StatusOf(login("Kestrel", "secret", "10.0.0.2")), 200);
  // Uploads check the password too, so they share the address's pace.
  EXPECT_EQ(StatusOf(Ask(UploadPath("Kestrel", "secret", LocalRecord(10, "K")))), 200);
  EXPECT_EQ(StatusOf(server_.Answer(GameRequest(UploadPath("Kestrel", "secret",
                                                           LocalRecord(10, "K"))),
                                    "10.0.0.1")),
            429);

  limits = NoClientLimits();
  limits.failures = 3;
  server_.SetLimits(limits);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(StatusOf(login("Kestrel", "guess", "10.0.0.1")), 403);
  EXPECT_EQ(BodyOf(login("Kestrel", "secret", "10.0.0.1")), many_failures);  // even the right one
  EXPECT_EQ(StatusOf(login("Merlin", "secret", "10.0.0.1")), 200);  // other names are not slowed
  EXPECT_EQ(BodyOf(login("Kestrel", "secret", "10.0.0.2")), "Password Correct|Hi");
  // A success forgets the failures: two wrong ones and the right one, from a fresh address.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(StatusOf(login("Kestrel", "guess", "10.0.0.3")), 403);
    EXPECT_EQ(StatusOf(login("Kestrel", "guess", "10.0.0.3")), 403);
    EXPECT_EQ(StatusOf(login("Kestrel", "secret", "10.0.0.3")), 200);
  }

  limits = NoClientLimits();
  limits.registrations = 2;
  server_.SetLimits(limits);
  EXPECT_EQ(BodyOf(login("New1", "secret", "10.0.0.1")), "Welcome!|Hi");
  EXPECT_EQ(BodyOf(login("New2", "secret", "10.0.0.1")), "Welcome!|Hi");
  EXPECT_EQ(BodyOf(login("New3", "secret", "10.0.0.1")),
            "Too many new accounts from your address; try again later");
  EXPECT_EQ(BodyOf(login("New1", "secret", "10.0.0.1")), "Password Correct|Hi");
  EXPECT_EQ(BodyOf(login("New3", "secret", "10.0.0.2")), "Welcome!|Hi");

  const std::vector<std::string> expected = {
      "password checks from 10.0.0.1 over the limit of 10 per 3600 s: refused with 429",
      "failed logins for \"Kestrel\" from 10.0.0.1 over the limit of 3: slowed to one per 30 s",
      "registrations from 10.0.0.1 over the limit of 2 per 3600 s: refused with 429",
  };
  EXPECT_EQ(lines, expected);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("guess"), std::string::npos) << line;
    EXPECT_EQ(line.find(test::Token("Kestrel", "guess")), std::string::npos) << line;
  }
}

// Wrong passwords sent at once for one name from one address: only as many are hashed as the
// pair has room for failures, the rest refused before their hash (told that the name is being
// checked, as none has failed yet); the line telling that the name is slowed comes once. A check
// that never took place (a free name, whose upload makes its account) gives its room back.
TEST_F(ScoreServerProtocolTest, FailuresSentAtOnceAreReservedBeforeTheirHash) {
  std::vector<std::string> lines;
  server_.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server_.AddAccount("Kestrel", "secret"));
  ClientLimits limits = NoClientLimits();
  limits.failures = 3;
  server_.SetLimits(limits);
  std::vector<Routed> routed;
  for (int i = 0; i < 10; ++i) {
    routed.push_back(server_.Route(GameRequest(LoginPath("Kestrel", "guess" + std::to_string(i))),
                                   "10.0.0.1"));
  }
  int hashed = 0;
  for (Routed& r : routed) {
    if (!r.job) {
      EXPECT_TRUE(r.refusal);
      EXPECT_EQ(BodyOf(r.reply),
                "A login for this name is already being checked; try again in a moment");
      continue;
    }
    ++hashed;
    EXPECT_EQ(StatusOf(r.job()), 403);
  }
  EXPECT_EQ(hashed, 3);
  EXPECT_EQ(BodyOf(server_.Answer(GameRequest(LoginPath("Kestrel", "guess")), "10.0.0.1")),
            "Too many failed logins for this name; try again later");
  EXPECT_EQ(lines, (std::vector<std::string>{"failed logins for \"Kestrel\" from 10.0.0.1 over the"
                                             " limit of 3: slowed to one per 30 s"}));
  for (int i = 0; i < 5; ++i) {
    const std::string reply = server_.Answer(
        GameRequest(UploadPath("Nobody", "secret", LocalRecord(10, "N"))), "10.0.0.1");
    EXPECT_EQ(BodyOf(reply).rfind("Score received", 0), 0u) << i << ": " << reply;
  }
}

// A password verified once is remembered: the next login needs neither a hash nor the database,
// and an upload no hash (the stored hash is spoilt here, so only the memory can accept them).
// A wrong password is never taken from it, and the address's paces still count.
TEST(ScoreServerCredentialsTest, AVerifiedPasswordNeedsNoFurtherHash) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/c.db";
  ScoreServer server;
  std::string error;
  ASSERT_TRUE(server.Open(path, &error)) << error;
  server.SetHashCost(1);
  server.SetLimits(NoClientLimits());
  server.SetLog([](const std::string&) {});
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  const auto route = [&](const std::string& path, const std::string& peer) {
    return server.Route(GameRequest(path), peer);
  };
  Routed first = route(LoginPath("Kestrel", "secret"), "10.0.0.1");
  ASSERT_TRUE(first.job);
  EXPECT_EQ(BodyOf(first.job()), "Password Correct|Welcome to the Kestrow Up tables.\nGood luck!");
  Routed wrong = route(LoginPath("Kestrel", "guess"), "10.0.0.1");
  ASSERT_TRUE(wrong.job);
  EXPECT_FALSE(wrong.ticket.address_failing);
  EXPECT_EQ(StatusOf(wrong.job()), 403);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "UPDATE accounts SET password_hash = 'spoilt'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(other);

  // From another address too: the memory is of the credentials, not of where they came from. The
  // wrong password from this network ended its precedence for the name, so the login is no
  // returning player's and keeps its network on the database lane, with no hash all the same.
  Routed again = route(LoginPath("Kestrel", "secret"), "10.0.0.2");
  ASSERT_TRUE(again.job);
  EXPECT_FALSE(again.ticket.returning);
  EXPECT_EQ(again.ticket.lane, WorkerPool::Lane::Database);
  EXPECT_EQ(StatusOf(again.job()), 200);
  Routed upload = route(UploadPath("Kestrel", "secret", LocalRecord(40, "K")), "10.0.0.1");
  ASSERT_TRUE(upload.job);
  // It hashes nothing, so it need not wait behind hashes.
  EXPECT_EQ(upload.ticket.lane, WorkerPool::Lane::Database);
  EXPECT_EQ(BodyOf(upload.job()), "Score received");
  Routed guess = route(LoginPath("Kestrel", "guess"), "10.0.0.1");
  ASSERT_TRUE(guess.job);
  EXPECT_TRUE(guess.ticket.address_failing);  // the address failed a check a moment ago
  EXPECT_EQ(guess.ticket.lane, WorkerPool::Lane::Hashing);
  // Another address of its network is not held to one failure; the network is the name's own
  // (it logged in from there), but a wrong password from there ended its precedence, so the
  // name's failures put it behind as they do any newcomer.
  const Routed neighbour = route(LoginPath("Kestrel", "guess"), "10.0.0.3");
  EXPECT_FALSE(neighbour.ticket.address_failing);
  EXPECT_FALSE(neighbour.ticket.network_failing);
  EXPECT_TRUE(neighbour.ticket.name_failing);
  EXPECT_FALSE(neighbour.ticket.returning);
  EXPECT_EQ(StatusOf(guess.job()), 403);
  EXPECT_EQ(BodyOf(server.Answer(GameRequest(TablePath("0")))).rfind("40|K|", 0), 0u);

  ClientLimits limits = NoClientLimits();
  limits.checks = 2;
  server.SetLimits(limits);
  EXPECT_EQ(StatusOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.0.0.4")), 200);
  EXPECT_EQ(StatusOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.0.0.4")), 200);
  EXPECT_EQ(StatusOf(server.Answer(GameRequest(LoginPath("Kestrel", "secret")), "10.0.0.4")), 429);
}

// Refusals that repeat are one line per address and kind a minute, and names are written so
// that no byte of a client's can forge or break a line.
TEST_F(ScoreServerProtocolTest, RepeatedRefusalsAreOneLineAndNamesAreQuoted) {
  std::vector<std::string> lines;
  server_.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  const std::string odd = "K\xc3\xa9s\"tr\\el";
  ASSERT_TRUE(server_.AddAccount(odd, "secret"));
  for (const char* peer : {"10.0.0.1", "10.0.0.2"}) {
    for (int i = 0; i < 50; ++i) {
      server_.Answer(GameRequest(UploadPath("Kestrel", "secret", LocalRecord(10, "K", 10))),
                     peer);
      server_.Answer(GameRequest(UploadPath(odd, "wrong", LocalRecord(10, "K"))), peer);
    }
  }
  const std::string bad = ": Bad record: the level must be 0 to 9";
  EXPECT_EQ(lines, (std::vector<std::string>{"refused upload from 10.0.0.1" + bad,
                                             "refused upload from 10.0.0.2" + bad}));
  ClientLimits limits = NoClientLimits();
  limits.failures = 1;
  server_.SetLimits(limits);
  lines.clear();
  server_.Answer(GameRequest(LoginPath(odd, "wrong")), "10.0.0.3");
  EXPECT_EQ(lines, (std::vector<std::string>{"failed logins for \"K\\xC3\\xA9s\\\"tr\\\\el\" from"
                                             " 10.0.0.3 over the limit of 1: slowed to one per 30 s"}));
}

// Refusals from many addresses are a few lines a minute in all, the next one telling how many it
// stood for and from how many addresses: the log does not grow with the addresses a flood has.
TEST_F(ScoreServerProtocolTest, RefusalsFromManyAddressesAreAFewLinesInAll) {
  std::vector<std::string> lines;
  server_.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server_.AddAccount("Kestrel", "secret"));
  const std::string other_table =
      GameRequest(UploadPath("Kestrel", "secret", LocalRecord(10, "K", 1)));
  const auto address = [](int i) {
    return "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  };
  for (int i = 0; i < 16384; ++i) {
    ASSERT_EQ(BodyOf(server_.Answer(other_table, address(i))), "Bad record: no such table");
  }
  const std::string line = ": Bad record: no such table (table 100)";
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "refused upload from 10.1.0.0" + line, "refused upload from 10.1.0.1" + line,
                       "refused upload from 10.1.0.2" + line, "refused upload from 10.1.0.3" + line,
                       "refused upload from 10.1.0.4" + line}));
  server_.SetLogWindow(std::chrono::seconds(0));
  server_.Answer(other_table, address(16383));
  EXPECT_EQ(lines.back(), "refused upload from 10.1.63.255" + line +
                              " (and 16379 more like it from 16379 addresses)");
}

// A write the database cannot take is refused with 503 and named in the operator's log.
TEST(ScoreServerStorageTest, AStorageErrorIsRefusedAndLogged) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/s.db";
  ScoreServer server;
  std::string error;
  ASSERT_TRUE(server.Open(path, &error)) << error;
  server.SetHashCost(1);
  std::vector<std::string> lines;
  server.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  ASSERT_EQ(BodyOf(server.Answer(GameRequest(UploadPath("Kestrel", "secret", LocalRecord(70, "K"))))),
            "Score received");
  // Another process holds the file for writing longer than the server waits for it: the
  // account reads, the record does not store, and a new name's account is not made (which must
  // not pass for a welcome). The cause of each failure is the line's, not the rollback's after
  // it.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  const struct {
    const char* hold;
    std::string path;
  } cases[] = {
      {"BEGIN IMMEDIATE", UploadPath("Kestrel", "secret", LocalRecord(10, "K"))},
      {"BEGIN IMMEDIATE", LoginPath("Merlin", "secret")},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(sqlite3_exec(other, c.hold, nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string reply = server.Answer(GameRequest(c.path));
    EXPECT_EQ(StatusOf(reply), 503) << c.hold;
    EXPECT_EQ(BodyOf(reply), "Scores cannot be stored now");
    // Tables are served from memory meanwhile, not taken for missing.
    const std::string table = server.Answer(GameRequest(TablePath("0")));
    EXPECT_EQ(StatusOf(table), 200) << c.hold;
    EXPECT_EQ(BodyOf(table).rfind("70|K|", 0), 0u) << c.hold;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(other);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "storage error while storing an upload: database is locked",
                       "storage error while forgetting unused accounts: database is locked",
                       "storage error while storing a new account: database is locked"}));
  // A record that beats the one stored reaches the table the moment it is stored.
  EXPECT_EQ(BodyOf(server.Answer(GameRequest(UploadPath("Kestrel", "secret", LocalRecord(90, "K"))))),
            "Score received");
  EXPECT_EQ(BodyOf(server.Answer(GameRequest(TablePath("0")))).rfind("90|K|", 0), 0u);
  // Once the file is free again the name is still new.
  EXPECT_EQ(BodyOf(server.Answer(GameRequest(LoginPath("Merlin", "secret")))).rfind("Welcome!", 0),
            0u);
}

// The game's own requests over loopback: a refresh's upload and download in the real client.
TEST(ScoreServerWithTheGameTest, TheGameRegistersUploadsAndReadsItsBestOnce) {
  cv::test::StandInServer stand_in;
  ASSERT_TRUE(stand_in.listening());
  stand_in.Start();
  cv::RegName = "Kestrel";
  cv::RegPass = "secret";
  const std::string login = cv::Scramble("Kestrel|" + test::Token("Kestrel", "secret"), "");
  EXPECT_EQ(cv::ServerSend2(login).rfind("Welcome!|", 0), 0u);
  for (const int64_t score : {300, 500, 400}) {
    cv::ThisIsHigh = std::make_shared<cv::Scores>(LocalRecord(score, "Kestrel"));
    cv::UploadLocalBest();
  }
  std::string body = cv::ServerGet("0");
  cv::AltScores.clear();
  EXPECT_EQ(cv::ParseOnlineTable(body, [](const cv::ScoreRef&) {}), 1);
  ASSERT_EQ(cv::AltScores.size(), 1u);
  EXPECT_EQ(cv::AltScores.front()->Score, 500);
  EXPECT_EQ(cv::ServerSend2(login).rfind("Password Correct|", 0), 0u);
  stand_in.Stop();
  EXPECT_EQ(stand_in.server().uploads(), 3);
  cv::RegName = cv::RegPass = "";
  cv::ThisIsHigh = nullptr;
  cv::AltScores.clear();
}

}  // namespace
}  // namespace ku_score_server

namespace cv {
namespace {

// A record name that the game's reading could take for markup or a separator, or that is longer
// than a table line keeps, is stored made safe, and the table still reads as a table in the
// game's own refresh. The game drops the upload's reply, so a refusal would lose every record of
// such a player without a word; stored as sent, a record named "<head>" makes the game read the
// whole table as missing.
TEST(ScoreServerWithTheGameTest, NamesTheGameCouldMisreadAreStoredMadeSafeAndTheTableStillReads) {
  test::StandInServer stand_in;
  ASSERT_TRUE(stand_in.listening());
  ASSERT_TRUE(stand_in.server().AddAccount("Kestrel", "secret"));
  stand_in.Start();
  RegName = "Kestrel";
  RegPass = "secret";
  const auto upload = [](const Scores& record) {
    const std::string token = Scramble(RegName + "|" + RegPass, RegKey);
    return ServerSend(Scramble(RegName + "|" + token + "|" + UploadRecordText(record), ""));
  };
  const auto refresh = [] {
    test::ResetOnlineLoop();
    AltScores.clear();
    ThisIsHigh = nullptr;
    RefreshState = 2;
    OnlineTableRefresh();
    std::vector<std::string> names;
    for (const ScoreRef& r : AltScores) names.push_back(r->Name);
    return names;
  };
  EXPECT_EQ(upload(ku_score_server::test::LocalRecord(1, "Kes")), "Score received");
  const struct {
    std::string name, stored;
  } cases[] = {
      {"<3", "_3"},
      {"<head>", "_head>"},
      {"<HEAD>", "_HEAD>"},
      {"a|b", "a_b"},
      {"Kes\nTrel", "Kes_Trel"},
      {"Kes\rTrel\x7f", "Kes_Trel_"},
      {std::string(70, 'n') + "<", std::string(64, 'n')},
  };
  int64_t score = 10;
  for (const auto& c : cases) {
    // Each beats the last, so the one record of the account is the name just sent.
    EXPECT_EQ(upload(ku_score_server::test::LocalRecord(++score, c.name)), "Score received")
        << c.name;
    EXPECT_EQ(refresh(), (std::vector<std::string>{c.stored})) << c.name;
  }
  // A new account of such a name is refused; the login panel reads it as a failed login.
  RegName = "<head>";
  const std::string answer =
      ServerSend2(Scramble("<head>|" + Scramble("<head>|secret", RegKey), ""));
  EXPECT_EQ(answer, "Name must not hold '<', '|' or a line break");
  EXPECT_FALSE(LoginAccepted(answer));
  stand_in.Stop();

  // What making the names safe prevents: the table as it would have been served with "<head>"
  // stored.
  test::StandInServer blanked;
  blanked.server().SetTableText(0, "5|<head>|0|1005|0|0|0|0\r\n0\r\n1|Kes|0|1001|0|0|0|0\r\n0");
  blanked.Start();
  EXPECT_TRUE(refresh().empty());
  blanked.Stop();
  RegName = RegPass = "";
  AltScores.clear();
  test::ResetOnlineLoop();
}

}  // namespace
}  // namespace cv
