// Only the tables a game can ask for are taken and served: an upload to another id is refused
// before anything is stored, a download of one reads as a table without records, and a start on a
// database that an older server filled with other tables keeps them in the file without reading
// them, saying so in one line. A later game names its tables with --tables.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "online/online_refresh.h"
#include "quiet_server.h"
#include "score_server.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::LocalRecord;
using test::StatusOf;
using test::TablePath;
using test::UploadPath;

// A record of the table with that id, its selectors as a game makes them: id = mode + 100 *
// level + 1000 * flags with mode and level below 100 and 10.
cv::Scores RecordOf(int table, int64_t score, const std::string& name) {
  cv::Scores r = LocalRecord(score, name);
  r.GameMode = table % 100;
  r.Level = table / 100 % 10;
  r.GameFlags = table / 1000;
  return r;
}

class Tables {
 public:
  explicit Tables(const std::string& path, const GameTables& tables = kGameTables) {
    server_.SetTables(tables);
    server_.SetHashCost(1);
    server_.SetLimits(NoClientLimits());
    server_.SetLog([this](const std::string& line) { lines_.push_back(line); });
    std::string error;
    EXPECT_TRUE(server_.Open(path, &error)) << error;
  }
  std::string Upload(int table, int64_t score) {
    if (!known_) known_ = server_.AddAccount("Kestrel", "secret");
    return server_.Answer(
        GameRequest(UploadPath("Kestrel", "secret", RecordOf(table, score, "Kestrel"))),
        "10.0.0.1");
  }
  std::string Download(const std::string& id) { return server_.Answer(GameRequest(TablePath(id))); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  ScoreServer server_;
  std::vector<std::string> lines_;
  bool known_ = false;
};

bool ReadsAsNoTable(const std::string& reply) {
  return StatusOf(reply) == 404 && BodyOf(reply).find("<head>") != std::string::npos;
}

TEST(ScoreServerTablesTest, OnlyTheGamesTablesAreTakenAndServed) {
  Tables game(":memory:");
  EXPECT_EQ(BodyOf(game.Upload(0, 50)), "Score received");
  EXPECT_EQ(BodyOf(game.Download("0")).rfind("50|Kestrel|", 0), 0u);
  // Each of these is a table the game never names, its records made as the game makes them.
  for (const int other : {1, 100, 1000, 201, 1410, INT_MAX}) {
    const std::string reply = game.Upload(other, 60);
    EXPECT_EQ(StatusOf(reply), 400) << other;
    EXPECT_EQ(BodyOf(reply), "Bad record: no such table") << other;
    EXPECT_TRUE(ReadsAsNoTable(game.Download(std::to_string(other)))) << other;
  }
  // One line for the lot, throttled like every refused upload from the address.
  EXPECT_EQ(game.lines(), (std::vector<std::string>{"refused upload from 10.0.0.1: Bad record:"
                                                    " no such table (table 1)"}));
  EXPECT_EQ(BodyOf(game.Download("0")).rfind("50|Kestrel|", 0), 0u);

  // A later game with levels names its tables, and each keeps its own records.
  Tables later(":memory:", {0, 100, 201});
  EXPECT_EQ(BodyOf(later.Upload(201, 70)), "Score received");
  EXPECT_EQ(BodyOf(later.Upload(100, 80)), "Score received");
  EXPECT_EQ(BodyOf(later.Download("201")).rfind("70|Kestrel|0|1070|2|1|0|0\r\n", 0), 0u);
  EXPECT_EQ(BodyOf(later.Download("100")).rfind("80|Kestrel|", 0), 0u);
  EXPECT_TRUE(ReadsAsNoTable(later.Download("0")));
  EXPECT_EQ(StatusOf(later.Upload(1, 90)), 400);
}

// Thirty accounts whose records' parts add up to table 0 (mode 100 and level -1, mode -1000 and
// flags 1, ...) and whose scores no game draws: every one refused, and table 0 keeps its five
// players, as the game reads them.
TEST(ScoreServerTablesTest, PartsThatAddUpToAnotherTablesIdAreRefused) {
  ScoreServer server;
  test::OpenQuietServer(&server);
  const auto upload = [&server](const std::string& name, const cv::Scores& record) {
    return server.Answer(GameRequest(UploadPath(name, "secret", record)), "10.0.0.1");
  };
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Player" + std::to_string(i);
    ASSERT_EQ(BodyOf(upload(name, LocalRecord(100 + i, name))), "Score received");
  }
  const struct {
    int mode, level, flags;
    int64_t score;
    const char* why;
  } forged[] = {
      {100, -1, 0, 1000, "Bad record: the mode must be 0 to 99"},
      {-1000, 0, 1, 1000, "Bad record: the mode must be 0 to 99"},
      {0, 10, -1, 1000, "Bad record: the level must be 0 to 9"},
      {-100, 1, 0, 1000, "Bad record: the mode must be 0 to 99"},
      {0, 0, 0, -5, "Bad record: the score must be 0 to 999999999999"},
      {0, 0, 0, 1000000000000, "Bad record: the score must be 0 to 999999999999"},
  };
  for (int i = 0; i < 30; ++i) {
    const auto& f = forged[i % std::size(forged)];
    cv::Scores r = LocalRecord(f.score, "Forger");
    r.GameMode = f.mode;
    r.Level = f.level;
    r.GameFlags = f.flags;
    const std::string reply = upload("Forger" + std::to_string(i), r);
    EXPECT_EQ(StatusOf(reply), 400) << i;
    EXPECT_EQ(BodyOf(reply), f.why) << i;
  }
  const std::string table = BodyOf(server.Answer(GameRequest(TablePath("0"))));
  cv::AltScores.clear();
  EXPECT_EQ(cv::ParseOnlineTable(table, [](const cv::ScoreRef&) {}), 5);
  for (const cv::ScoreRef& r : cv::AltScores) {
    EXPECT_EQ(r->Name.rfind("Player", 0), 0u) << r->Name;
    EXPECT_EQ(r->GameMode, -1);
    EXPECT_EQ(r->Level, 0);
    EXPECT_EQ(r->GameFlags, 0);
  }
  cv::AltScores.clear();
}

// An older server took any id: its tables stay in the file, but a start reads and serves only the
// game's, and says how many others there are. Ids at both ends of the range and next to a kept
// one are counted too.
TEST(ScoreServerTablesTest, AStartReadsOnlyTheGamesTablesAndTellsOfTheOthers) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/old.db";
  const GameTables everything = {INT_MIN, -1, 0, 1, 2, 500, INT_MAX};
  {
    Tables old(db, everything);
    ASSERT_EQ(BodyOf(old.Upload(0, 40)), "Score received");
    EXPECT_TRUE(old.lines().empty());
  }
  // The same record in every other table, as an older server stored them: it took negative
  // selectors too.
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &file), SQLITE_OK);
  for (const int id : everything) {
    const std::string copy =
        "INSERT INTO best_records SELECT account_id, " + std::to_string(id) +
        ", score, record_line, values_line, arrival FROM best_records WHERE table_id = 0";
    if (id != 0) {
      EXPECT_EQ(sqlite3_exec(file, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  sqlite3_close(file);
  {
    Tables game(db);
    EXPECT_EQ(game.lines(), (std::vector<std::string>{
                                "the database holds 6 tables (6 records) that are none of the"
                                " game's: kept in the file, neither read nor served"}));
    EXPECT_EQ(BodyOf(game.Download("0")).rfind("40|Kestrel|", 0), 0u);
    for (const int id : everything) {
      if (id == 0) continue;
      EXPECT_TRUE(ReadsAsNoTable(game.Download(std::to_string(id)))) << id;
    }
  }
  {
    Tables some(db, {-1, 0, 1, 3});
    EXPECT_EQ(some.lines(), (std::vector<std::string>{
                                "the database holds 4 tables (4 records) that are none of the"
                                " game's: kept in the file, neither read nor served"}));
    EXPECT_EQ(BodyOf(some.Download("-1")).rfind("40|Kestrel|", 0), 0u);
    EXPECT_TRUE(ReadsAsNoTable(some.Download("3")));
  }
  // Nothing was lost from the file: a server that names them all serves them all again.
  Tables again(db, everything);
  EXPECT_TRUE(again.lines().empty());
  for (const int id : everything) {
    EXPECT_EQ(BodyOf(again.Download(std::to_string(id))).rfind("40|Kestrel|", 0), 0u) << id;
  }
}

// The program's own option, and what it refuses at the start.
TEST(ScoreServerTablesTest, TheProgramTakesTheTablesItIsGiven) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/s.db";
  {
    test::ServerProcess server(
        {"--port", "0", "--db", db, "--hash-cost", "1", "--tables", "0,100-102"});
    const int port = server.ListeningPort();
    ASSERT_NE(port, 0);
    const auto ask = [port](const std::string& path) {
      return test::Exchange(port, GameRequest(path)).reply;
    };
    EXPECT_EQ(BodyOf(ask(test::LoginPath("Kestrel", "secret"))).rfind("Welcome!|", 0), 0u);
    EXPECT_EQ(BodyOf(ask(UploadPath("Kestrel", "secret", RecordOf(101, 30, "K")))),
              "Score received");
    EXPECT_EQ(BodyOf(ask(TablePath("101"))).rfind("30|K|", 0), 0u);
    EXPECT_EQ(BodyOf(ask(UploadPath("Kestrel", "secret", RecordOf(103, 30, "K")))),
              "Bad record: no such table");
    ASSERT_EQ(server.Stop(SIGTERM), 0);
  }
  const struct {
    std::string value, refusal;
  } refused[] = {
      {"", "score_server: --tables: not a table id nor a range of them: \"\"\n"},
      {"0,,1", "score_server: --tables: not a table id nor a range of them: \"\"\n"},
      {"0-x", "score_server: --tables: not a table id nor a range of them: \"0-x\"\n"},
      {"3-1", "score_server: --tables: a range runs from its lower id to its higher: \"3-1\"\n"},
      {"0-1000", "score_server: --tables: more than 1000 tables\n"},
  };
  for (const auto& r : refused) {
    test::ServerProcess server({"--port", "0", "--db", db, "--tables", r.value});
    EXPECT_EQ(server.Stop(0), 2) << r.value;
    EXPECT_EQ(server.ReadErrors(), r.refusal);
  }
}

}  // namespace
}  // namespace ku_score_server
