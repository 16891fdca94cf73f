// The online table refresh: parsing of the table text, the upload record, the upload rules, the
// refresh states with the purge, and a whole refresh against the stand-in server.
#include <gtest/gtest.h>

#include <string>

#include "frontend/front_end_state.h"
#include "online/online_refresh.h"
#include "online/online_tab.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scrambler.h"
#include "online_loop_state.h"
#include "stand_in_server.h"

namespace cv {
namespace {

using test::ResetOnlineLoop;

using test::StandInServer;

class OnlineRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    AltScores.clear();
    Highscores.clear();
    ThisIsHigh = nullptr;
    High = nullptr;
    RegName = RegPass = "";
    plat::InjectMouseButton(1, false);
  }
  static ScoreRef Local(int64_t score, int64_t stamp) {
    auto r = std::make_shared<Scores>();
    r->Score = score;
    r->Timestamp = stamp;
    r->Name = "Me";
    Highscores.push_back(r);
    return r;
  }
  // A table of n records with scores 1000, 990, ... as the server file holds them.
  static std::string Table(int n, int first = 1000) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += std::to_string(first - 10 * i) + "|P" + std::to_string(i) + "|0|" +
              std::to_string(100 + i) + "|0|0|0|0\r\n1|2|3\r\n";
    }
    return text;
  }
  static std::vector<ScoreRef> Parse(const std::string& text) {
    std::vector<ScoreRef> read;
    ParseOnlineTable(text, [&](const ScoreRef& r) { read.push_back(r); });
    return read;
  }
  // Runs one refresh of the shown table: the request frame's purge, then the download frame.
  static void Refresh() {
    RefreshState = 1;
    OnlinePurgeStep();
    ASSERT_EQ(RefreshState, 2);
    OnlineTableRefresh();
    EXPECT_EQ(RefreshState, 3);
    OnlineReleaseWait();
  }
};

TEST_F(OnlineRefreshTest, ParsesRecordsByTheFieldRules) {
  auto r = Parse("500|Name\n3|4");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->Score, 500);
  EXPECT_EQ(r[0]->Name, "Name");
  EXPECT_EQ(r[0]->GameMode, -1);
  EXPECT_EQ(r[0]->Best[1], 3);
  EXPECT_EQ(r[0]->Best[2], 4);
  EXPECT_EQ(r[0]->Best[3], 0);

  r = Parse("-7| Bob |-5|-9|-1|-2|-3|-4|x\n12");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->Score, -7);
  EXPECT_EQ(r[0]->Name, "Bob");
  EXPECT_EQ(r[0]->Badges, 5);
  EXPECT_EQ(r[0]->Timestamp, -9);
  EXPECT_EQ(r[0]->Level, 1);
  EXPECT_EQ(r[0]->GameMode, -3);
  EXPECT_EQ(r[0]->GameFlags, 3);
  EXPECT_EQ(r[0]->Quit, 4);
  EXPECT_EQ(r[0]->Best[1], 12);  // a lone value is fields 1 and 2
  EXPECT_EQ(r[0]->Best[2], 12);
  EXPECT_EQ(r[0]->Best[3], 0);

  // One line with "|": it is its own values line too.
  r = Parse("5|A|7");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->Best[1], 5);
  EXPECT_EQ(r[0]->Best[3], 7);
  // Odd line count: the last record has no values.
  r = Parse("1|a\n2\n3|b");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1]->Best[1], 0);
  // Numbers beyond the integer ranges saturate instead of wrapping.
  r = Parse("99999999999999999999999|n|99999999999\n-99999999999");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]->Score, INT64_MAX);
  EXPECT_EQ(r[0]->Badges, INT32_MAX);
  EXPECT_EQ(r[0]->Best[1], INT32_MAX);
}

TEST_F(OnlineRefreshTest, ReadsAtMostThirtyPairsAndSkipsPairsWithoutABar) {
  EXPECT_EQ(Parse(Table(31)).size(), 30u);
  EXPECT_EQ(Parse("no bar\nvalues\n" + Table(2)).size(), 2u);
  EXPECT_EQ(Parse("").size(), 0u);
  EXPECT_EQ(AltScores.size(), 32u);  // every record read is appended
}

TEST_F(OnlineRefreshTest, UploadRecordText) {
  Scores r;
  r.Score = 1234;
  r.Name = "Ann";
  r.Badges = 5;
  r.Timestamp = 77;
  std::string expected = "1234|Ann|5|77|0|0|0|0|" + ScoreRecordMarker();
  for (int j = 0; j < 30; ++j) expected += "|0";
  EXPECT_EQ(UploadRecordText(r), expected);
}

TEST_F(OnlineRefreshTest, PurgeRemovesOnlyTheShownTable) {
  auto online = [](int mode, int level) {
    auto r = std::make_shared<Scores>();
    r->GameMode = mode;
    r->Level = level;
    AltScores.push_back(r);
    return r;
  };
  const auto a = online(-1, 0), b = online(-2, 0), c = online(-1, 0), d = online(-1, 3);
  Local(1, 1);
  ResetOnlineLoop();
  RefreshState = 1;
  OnlinePurgeStep();
  EXPECT_EQ(RefreshState, 2);
  EXPECT_EQ(AltScores, (ScoreList{b, d}));
  EXPECT_EQ(Highscores.size(), 1u);
  EXPECT_EQ(High, d);
  // Only a requested refresh purges.
  OnlinePurgeStep();
  EXPECT_EQ(AltScores.size(), 2u);
}

TEST_F(OnlineRefreshTest, RefreshDownloadsSortsAndUploadsTheLocalBestOnce) {
  StandInServer stand_in;
  stand_in.server().AddAccount("Kestrel", "secret");
  stand_in.server().SetTableText(0, Table(10));
  stand_in.Start();
  RegName = "Kestrel";
  RegPass = "secret";
  ThisIsHigh = Local(995, 5);  // beats all but the first record
  ResetOnlineLoop();
  Refresh();
  EXPECT_EQ(RefreshState, 0);
  EXPECT_EQ(RefreshUploads, 0);
  ASSERT_EQ(AltScores.size(), 10u);
  // Newest first: the stamps were 100..109.
  EXPECT_EQ(AltScores.front()->Timestamp, 109);
  // A second refresh replaces the table's records instead of adding to them.
  Refresh();
  EXPECT_EQ(AltScores.size(), 10u);
  stand_in.Stop();
  EXPECT_EQ(stand_in.server().uploads(), 2);  // once per refresh
}

TEST_F(OnlineRefreshTest, UploadRules) {
  struct Case {
    const char* what;
    std::string table;  // "" : no table on the server, a markup page
    bool local_best;
    int64_t best_score;
    int uploads;
  } cases[] = {
      {"no table", "", true, 10, 1},
      {"lower-case head tag", "<html><head></head></html>", true, 10, 1},
      {"full table, best below all", Table(30), true, 5, 0},
      {"full table, best places", Table(30), true, 995, 1},
      {"table not full", Table(10), true, 5, 1},
      {"no local best", Table(10), false, 0, 0},
      {"no local best, no table", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    StandInServer stand_in;
    stand_in.server().AddAccount("Kestrel", "secret");
    if (!c.table.empty()) stand_in.server().SetTableText(0, c.table);
    stand_in.Start();
    RegName = "Kestrel";
    RegPass = "secret";
    if (c.local_best) ThisIsHigh = Local(c.best_score, 5);
    ResetOnlineLoop();
    plat::InjectMouseButton(1, true);  // held through the refresh: state 3 waits
    Refresh();
    EXPECT_EQ(RefreshState, 3);
    EXPECT_EQ(RefreshUploads, c.uploads);
    plat::InjectMouseButton(1, false);
    plat::EndMouseFrame();  // held over frames, so the release shows at once
    plat::EndMouseFrame();
    OnlineReleaseWait();
    EXPECT_EQ(RefreshState, 0);
    stand_in.Stop();
    EXPECT_EQ(stand_in.server().uploads(), c.uploads);
    if (c.table.empty() || c.table[0] == '<') { EXPECT_TRUE(AltScores.empty()); }
  }
}

TEST_F(OnlineRefreshTest, OffTheOnlineTabTheDownloadWaits) {
  ResetOnlineLoop();
  RefreshState = 2;
  FrontTab = 0;
  OnlineTableRefresh();
  EXPECT_EQ(RefreshState, 2);
}

}  // namespace
}  // namespace cv
