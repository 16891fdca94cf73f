// The score server's answers to the game's requests: registration and login with their
// refusals, uploads that keep one best per player and table, and tables the game parses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "online/online_tab.h"
#include "online/score_requests.h"
#include "online/stand_in_server.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "score_server.h"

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
      {UploadPath("Nobody", "secret", LocalRecord(10, "K")), 403, "Not logged in"},
      {UploadPath("Kestrel", "secret", LocalRecord(10, std::string(65, 'K'))), 400,
       "Bad record: the name must be at most 64 printable characters"},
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
  Ask(UploadPath("Player1", "secret", LocalRecord(1000, "Player1", 2, 1)));  // table 201
  const std::vector<int64_t> table = TableScores("0");
  ASSERT_EQ(table.size(), 30u);
  EXPECT_EQ(table.front(), 310);
  EXPECT_EQ(table.back(), 20);
  EXPECT_EQ(TableScores("201"), (std::vector<int64_t>{1000}));
  // Each downloaded record is the upload as the game stored it.
  EXPECT_EQ(cv::AltScores.front()->Name, "Player1");
  EXPECT_EQ(cv::AltScores.front()->GameMode, -2);
  EXPECT_EQ(cv::AltScores.front()->Level, 2);
  EXPECT_EQ(cv::AltScores.front()->Best[1], 100);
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
