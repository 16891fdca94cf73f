// The hiscore panel driven as the title screen drives it: one call per real frame after start-up,
// with assertions on the frame's draw log, on HighTable, ThisIsHigh and the pin, and on the record
// lists that pruning shortens. The mouse is given as the frame service's sampled position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "platform/input.h"
#include "scores/hiscore_panel.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/time_stamps.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;

constexpr int kWidth = 335;

struct Mouse {
  int x = -1000, y = -1000;
  bool held = false;
};

class HiscorePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    StartUp();
    harness_.OnFrame([this](long) { log_ = plat::FrameDrawLog(); });
    HoldMe = 0;
    fscroll = 0;
    drawscore = nullptr;
  }
  void TearDown() override {
    plat::InjectMouseButton(1, false);
    ResetScoreState();
  }

  int X() const { return VScrw - (kWidth + 5); }
  int B() const { return VScrh - 10; }
  int RowY(int k) const { return B() - 579 + 17 * (k - 1); }

  // Appends a record behind the ones already there: add newest first.
  static ScoreRef Add(ScoreList& list, const std::string& name, int64_t score, int mode = 0,
                      int level = 0, int flags = 0) {
    auto r = std::make_shared<Scores>();
    r->Name = name;
    r->Score = score;
    r->GameMode = mode;
    r->Level = level;
    r->GameFlags = flags;
    r->Timestamp = 1000000 - static_cast<int64_t>(list.size());
    list.push_back(r);
    return r;
  }

  // One front-end frame calling the panel as the title screen does; its draw log lands in log_.
  int Frame(int shown = 1, Mouse mouse = {}, int x = -1, int mode = 0, bool online = false) {
    if (x < 0) x = X();
    CLS3d(1);
    ResetDraw();
    SetCol(255, 255, 255, 1);
    plat::InjectMouseButton(1, mouse.held);
    mx = mouse.x;
    my = mouse.y;
    const int result = online ? AltGraph(x, kWidth, mode, 0, 0, shown)
                              : Graph(x, kWidth, mode, 0, 0, shown);
    fps(60, 1, 1);
    return result;
  }

  std::vector<std::string> TableNames() const {
    std::vector<std::string> names;
    for (int k = 1; k <= 25 && HighTable[static_cast<size_t>(k)]; ++k) {
      names.push_back(HighTable[static_cast<size_t>(k)]->Name);
    }
    return names;
  }
  std::vector<DrawRecord> Drawn(DrawKind kind) const {
    std::vector<DrawRecord> out;
    for (const DrawRecord& d : log_) {
      if (d.kind == kind) out.push_back(d);
    }
    return out;
  }
  std::vector<DrawRecord> Points() const {
    std::vector<DrawRecord> out;
    for (const DrawRecord& d : Drawn(DrawKind::Image)) {
      if (d.image == CommonIconsF && d.cell == 7) out.push_back(d);
    }
    return out;
  }
  // The filled rectangles of highlighted rows and columns (white at alpha 0.3).
  std::vector<DrawRecord> Highlights() const {
    std::vector<DrawRecord> out;
    for (const DrawRecord& d : Drawn(DrawKind::Rect)) {
      if (d.r == 255 && d.g == 255 && d.b == 255 && std::abs(d.alpha - 0.3f) < 1e-4f) {
        out.push_back(d);
      }
    }
    return out;
  }
  // The details box shows its record's whole name in font slot 1.
  std::string BoxName() const {
    for (const DrawRecord& t : test::TextsIn(log_)) {
      if (t.font == Font[1] && t.y == B() - 715) return t.text;
    }
    return "";
  }
  Mouse OnRow(int k, bool held = false) const { return {X() + 20, RowY(k) + 5, held}; }
  Mouse OnColumn(int i, bool held = false) const {
    return {VScrw - 24 + fscroll - 18 * (i - 1), B() - 75, held};
  }

  test::Harness harness_;
  test::GameFolder folder_;
  std::vector<DrawRecord> log_;
};

// ---- Table selection -------------------------------------------------------------------------

TEST_F(HiscorePanel, TableOrdersByScoreNewerFirstAmongEqualsAndKeepsTwentyFive) {
  // 26 equal scores: the 25 newest, newest in row 1.
  for (int i = 1; i <= 26; ++i) Add(Highscores, "e" + std::to_string(i), 500);
  EXPECT_EQ(Frame(0), 500);
  std::vector<std::string> expected;
  for (int i = 1; i <= 25; ++i) expected.push_back("e" + std::to_string(i));
  EXPECT_EQ(TableNames(), expected);
  EXPECT_EQ(HighTable[26], nullptr);

  // A new game of row 25's score ranks above every older record of that score; one below it stays
  // out, and a greater one goes to row 1.
  Highscores.push_front(nullptr);  // an empty entry is no record and is skipped
  Add(Highscores, "low", 499);
  Highscores.splice(Highscores.begin(), Highscores, std::prev(Highscores.end()));
  Add(Highscores, "equal", 500);
  Highscores.splice(Highscores.begin(), Highscores, std::prev(Highscores.end()));
  Add(Highscores, "best", 501);
  Highscores.splice(Highscores.begin(), Highscores, std::prev(Highscores.end()));
  EXPECT_EQ(Frame(0), 501);
  const std::vector<std::string> names = TableNames();
  ASSERT_EQ(names.size(), 25u);
  EXPECT_EQ(names[0], "best");
  EXPECT_EQ(names[1], "equal");
  EXPECT_EQ(names[24], "e23");
  EXPECT_EQ(std::count(names.begin(), names.end(), "low"), 0);
  EXPECT_EQ(ThisIsHigh->Name, "best");
}

TEST_F(HiscorePanel, OnlyMatchingRecordsCountAndTheResultIsTheLowBitsOfRowOne) {
  Add(Highscores, "other mode", 900, 1);
  Add(Highscores, "other level", 900, 0, 2);
  Add(Highscores, "other flags", 900, 0, 0, 4);
  Add(Highscores, "online", 900, -1);
  // Nothing matches: no rows, result 0, ThisIsHigh as it was.
  const ScoreRef before = std::make_shared<Scores>();
  ThisIsHigh = before;
  EXPECT_EQ(Frame(1), 0);
  EXPECT_TRUE(TableNames().empty());
  EXPECT_EQ(ThisIsHigh, before);
  EXPECT_TRUE(Points().empty());
  EXPECT_EQ(Drawn(DrawKind::Text).size(), 0u);
  // Background and top line are still drawn.
  const auto rects = Drawn(DrawKind::Rect);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].x, X() + 7);
  EXPECT_EQ(rects[0].y, B() - 583);
  EXPECT_EQ(rects[0].w, kWidth + 2);
  EXPECT_EQ(rects[0].h, 575);
  const auto lines = Drawn(DrawKind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].y, B() - 150);
  EXPECT_EQ(lines[0].w, VScrw - 8);

  const ScoreRef big = Add(Highscores, "big", (int64_t{1} << 32) + 7);
  EXPECT_EQ(Frame(0), 7);
  EXPECT_EQ(TableNames(), std::vector<std::string>{"big"});
  EXPECT_EQ(ThisIsHigh, big);
  // Every call rebuilds the table, shown or not; a negative mode never changes ThisIsHigh.
  Add(AltScores, "remote", 50, -1);
  EXPECT_EQ(Frame(0, {}, -1, -1, true), 50);
  EXPECT_EQ(TableNames(), std::vector<std::string>{"remote"});
  EXPECT_EQ(ThisIsHigh, big);
}

// ---- Pruning --------------------------------------------------------------------------------

TEST_F(HiscorePanel, ShownCallsPruneOldRecordsOutsideTheTableOnly) {
  // Positions 51 to 60 hold three of the best (53, 56, 59); 40 records of other tables lie among
  // and behind them.
  for (int p = 1; p <= 60; ++p) {
    const bool best = p == 53 || p == 56 || p == 59;
    Add(Highscores, "p" + std::to_string(p), best ? 10000 + p : (p <= 22 ? 5000 : 10));
    if (p > 45) Add(Highscores, "x" + std::to_string(p), 1, 0, 1);
  }
  const ScoreRef pinned = *std::find_if(Highscores.begin(), Highscores.end(),
                                        [](const ScoreRef& r) { return r->Name == "p55"; });
  HoldMe = 55;
  Frame(0);
  EXPECT_EQ(Highscores.size(), 75u);  // hidden calls remove nothing

  Frame(1);
  std::vector<std::string> left;
  for (const ScoreRef& r : Highscores) {
    if (r->Level == 0) left.push_back(r->Name);
  }
  ASSERT_EQ(left.size(), 53u);
  EXPECT_EQ(left[49], "p50");
  EXPECT_EQ(std::vector<std::string>(left.end() - 3, left.end()),
            (std::vector<std::string>{"p53", "p56", "p59"}));
  EXPECT_EQ(Highscores.size(), 53u + 15u);  // the other table is untouched
  // The pinned record was pruned in this very call yet still fills its box, held alive.
  EXPECT_EQ(drawscore, pinned);
  EXPECT_EQ(BoxName(), "p55");
  EXPECT_EQ(pinned.use_count(), 2);  // this test's copy and drawscore
}

// ---- Rows -----------------------------------------------------------------------------------

TEST_F(HiscorePanel, RowsShowNameAndPaddedScoreAtTheirPlaces) {
  Add(Highscores, std::string(30, 'N'), 75);
  Add(Highscores, "Long", 1234567890123456);
  Add(Highscores, "Neg", -5);
  Frame(1);
  struct Row {
    int k;
    std::string name, score;
  } rows[] = {{1, "Long", "567890123456"}, {2, std::string(24, 'N'), "000000000075"},
              {3, "Neg", "0000000000-5"}};
  for (const Row& row : rows) {
    const DrawRecord* name = test::FindText(log_, row.name);
    const DrawRecord* score = test::FindText(log_, row.score);
    ASSERT_NE(name, nullptr) << row.k;
    ASSERT_NE(score, nullptr) << row.k;
    EXPECT_EQ(name->x, X() + 9);
    EXPECT_EQ(name->y, RowY(row.k));
    EXPECT_EQ(name->font, Font[3]);
    EXPECT_NEAR(score->x + score->w, X() + kWidth + 1, 1.0f) << row.k;  // right-aligned
    EXPECT_EQ(score->y, RowY(row.k));
  }
  EXPECT_TRUE(Highlights().empty());
  EXPECT_EQ(BoxName(), "");
}

TEST_F(HiscorePanel, HoverTakesTheBoxFromAPinAndHoldingPinsTheRow) {
  for (int i = 1; i <= 8; ++i) Add(Highscores, "r" + std::to_string(i), 100 - i);
  struct Case {
    int pinned_row;
    int hovered_row;  // 0: none
    std::vector<int> highlighted_rows;
    std::string box;
  } cases[] = {
      {5, 2, {2}, "r2"},     // the hover comes first: the pin finds drawscore taken
      {5, 7, {5, 7}, "r7"},  // the pin comes first: both rows lit, the box shows the last
      {5, 0, {5}, "r5"},
      {9, 0, {}, ""},        // a row beyond the eight of the table pins nothing
  };
  for (const Case& c : cases) {
    HoldMe = 1000 + c.pinned_row;
    Frame(1, c.hovered_row ? OnRow(c.hovered_row) : Mouse{});
    std::vector<int> lit;
    for (const DrawRecord& h : Highlights()) {
      EXPECT_EQ(h.x, X() + 9);
      lit.push_back((static_cast<int>(h.y) - RowY(1)) / 17 + 1);
    }
    EXPECT_EQ(lit, c.highlighted_rows) << c.pinned_row << " " << c.hovered_row;
    EXPECT_EQ(BoxName(), c.box);
  }
  // Holding the button pins the row under it; the pin stays after the mouse leaves.
  Frame(1, OnRow(4, true));
  EXPECT_EQ(HoldMe, 1004);
  Frame(1, OnRow(4, true));  // held a frame longer than a press holds by itself
  Frame(1, OnRow(6, false));
  EXPECT_EQ(HoldMe, 1004);
  Frame(1);
  EXPECT_EQ(BoxName(), "r4");
  // The row's hover zone is strict: its top edge line belongs to the row above.
  Frame(1, {X() + 20, RowY(3)});
  EXPECT_EQ(BoxName(), "r2");
}

// ---- Graph ----------------------------------------------------------------------------------

TEST_F(HiscorePanel, ColumnsRunRightToLeftWithHeightAndColourFromTheScale) {
  Add(Highscores, "new", 300);
  Add(Highscores, "mid", 100);
  Add(Highscores, "old", 0);
  Frame(1);
  const auto points = Points();
  ASSERT_EQ(points.size(), 3u);
  struct Expect {
    int cx, v, r;
  } expect[] = {{VScrw - 24, 150, 105}, {VScrw - 42, 50, 205}, {VScrw - 60, 0, 255}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, expect[i].cx) << i;  // the icon's centre
    EXPECT_EQ(points[i].y, B() - expect[i].v) << i;
    EXPECT_EQ(points[i].r, expect[i].r) << i;
    EXPECT_EQ(points[i].g, 255);
    EXPECT_EQ(points[i].b, 80);
  }
  // Lines: the top line, then per column a joining line (not for the first) and a separator.
  const auto lines = Drawn(DrawKind::Line);
  ASSERT_EQ(lines.size(), 1u + 3u + 2u);
  const DrawRecord& join = lines[2];  // from "mid" to "new"
  EXPECT_EQ(join.x, VScrw - 42);
  EXPECT_EQ(join.y, B() - 50);
  EXPECT_EQ(join.w, VScrw - 24);
  EXPECT_EQ(join.h, B() - 150);
  EXPECT_EQ(join.g, 130);
  const DrawRecord& separator = lines[1];
  EXPECT_EQ(separator.x, VScrw - 24 - 9);
  EXPECT_EQ(separator.y, B() - 150);
  EXPECT_EQ(separator.h, B() - 1);
  EXPECT_NEAR(separator.alpha, 0.3f, 1e-4f);

  // The scale is the best score (1 when all are 0); heights truncate.
  struct Scale {
    std::vector<int64_t> scores;
    std::vector<int> heights;
  } scales[] = {{{0, 0}, {0, 0}}, {{7, 1}, {150, 21}}, {{1}, {150}}};
  for (const Scale& s : scales) {
    Highscores.clear();
    for (int64_t score : s.scores) Add(Highscores, "s", score);
    Frame(1);
    std::vector<int> heights;
    for (const DrawRecord& p : Points()) heights.push_back(B() - static_cast<int>(p.y));
    EXPECT_EQ(heights, s.heights);
    // One column draws no joining line.
    if (s.scores.size() == 1) {
      EXPECT_EQ(Drawn(DrawKind::Line).size(), 2u);
    }
  }
  // Scores far beyond the scale's range still draw (score * 150 would overflow 64 bits).
  Highscores.clear();
  Add(Highscores, "max", std::numeric_limits<int64_t>::max());
  Add(Highscores, "min", std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Frame(1), -1);
  EXPECT_EQ(Points().size(), 2u);
  EXPECT_NE(test::FindText(log_, "036854775808"), nullptr);
}

TEST_F(HiscorePanel, ColumnsStopAtThePanelsLeftEdge) {
  for (int i = 1; i <= 40; ++i) Add(Highscores, "c" + std::to_string(i), i);
  // At rest, while sliding in (10 frames before the end, and at the start), and on the edge.
  ASSERT_EQ(VScrw, 1280);
  struct Case {
    int x;
    size_t columns;
  } cases[] = {{X(), 18}, {X() + 25 * 10, 4}, {X() + 800, 0},
               {VScrw - 24 - 18 * 3 - 1, 3}};  // the fourth column would stand on x + 1
  for (const Case& c : cases) {
    Frame(1, {}, c.x);
    EXPECT_EQ(Points().size(), c.columns) << c.x;
    for (const DrawRecord& p : Points()) EXPECT_GT(p.x, c.x + 1);
  }
  // A pinned record out of view still fills the box; its column is not drawn, only its row (11).
  HoldMe = 30;
  Frame(1, {X() - 100, B() - 75});
  EXPECT_EQ(BoxName(), "c30");
  ASSERT_EQ(Highlights().size(), 1u);
  EXPECT_EQ(Highlights()[0].y, RowY(11));
}

TEST_F(HiscorePanel, ColumnHoverAndPinAgainstEachOther) {
  for (int i = 1; i <= 10; ++i) Add(Highscores, "c" + std::to_string(i), 50 + i);
  // Holding the button on column 4 pins list position 4.
  Frame(1, OnColumn(4, true));
  EXPECT_EQ(HoldMe, 4);
  EXPECT_EQ(BoxName(), "c4");
  struct Case {
    int hovered;
    size_t lit;  // highlighted columns; the pinned record's row is c4's and lights too
    std::string box;
  } cases[] = {{2, 1, "c2"}, {6, 2, "c6"}};
  for (const Case& c : cases) {
    Frame(1, OnColumn(c.hovered));
    size_t columns = 0;
    for (const DrawRecord& h : Highlights()) columns += h.h == 150 ? 1 : 0;
    EXPECT_EQ(columns, c.lit) << c.hovered;
    EXPECT_EQ(BoxName(), c.box);
  }
  // Neighbouring columns meet without a gap: x from cx - 8 to cx + 9 belongs to the column.
  const int cx = VScrw - 24 - 18 * 2;
  Frame(1, {cx - 8, B() - 75});
  EXPECT_EQ(BoxName(), "c3");
  Frame(1, {cx + 9, B() - 75});
  EXPECT_EQ(BoxName(), "c3");
  Frame(1, {cx + 10, B() - 75});
  EXPECT_EQ(BoxName(), "c2");
  // A pinned column lights its row (the rows compare records); a pinned row lights no column.
  HoldMe = 4;
  Frame(1);
  EXPECT_EQ(Highlights().size(), 2u);
  HoldMe = 1001;
  Frame(1);
  ASSERT_EQ(Highlights().size(), 1u);
  EXPECT_EQ(Highlights()[0].h, 17);
}

TEST_F(HiscorePanel, RestingOnEitherEndScrollsByEightWithinItsRange) {
  for (int i = 1; i <= 30; ++i) Add(Highscores, "c" + std::to_string(i), i);
  const Mouse left{VScrw - (kWidth + 32) + 10, B() - 75};
  const Mouse right{VScrw - 10, B() - 75};
  for (int i = 0; i < 3; ++i) Frame(1, left);
  EXPECT_EQ(fscroll, 24);
  Frame(1);
  ASSERT_FALSE(Points().empty());
  EXPECT_EQ(Points()[0].x, VScrw - 24 + 24);  // takes effect from the next call
  Frame(1, right);
  EXPECT_EQ(fscroll, 16);
  fscroll = 1000;
  Frame(1, left);
  EXPECT_EQ(fscroll, 1000);
  fscroll = 0;
  Frame(1, right);
  EXPECT_EQ(fscroll, 0);
  // Hidden calls scroll nothing.
  Frame(0, left);
  EXPECT_EQ(fscroll, 0);
}

// ---- Details box ----------------------------------------------------------------------------

TEST_F(HiscorePanel, DetailsBoxShowsNameScoreMarkStampAndEarnedBadges) {
  const ScoreRef r = Add(Highscores, "A rather long player name here", 12345);
  r->Timestamp = StampOf("14 Dec 2026", "12:34:56");
  r->Badges = 5;  // badges 1 and 3
  r->Best[30] = 1;
  HoldMe = 1001;
  Frame(1);
  const auto rects = Drawn(DrawKind::Rect);
  const auto box = std::find_if(rects.begin(), rects.end(),
                                [&](const DrawRecord& d) { return d.y == B() - 719; });
  ASSERT_NE(box, rects.end());
  EXPECT_EQ(box->x, X() + 3);
  EXPECT_EQ(box->w, kWidth);
  EXPECT_EQ(box->h, 140);
  EXPECT_NEAR(box->alpha, 0.6f, 1e-4f);
  EXPECT_EQ(BoxName(), "A rather long player name here");
  const DrawRecord* score = test::FindText(log_, "12345");
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->y, B() - 694);
  EXPECT_NEAR(score->x + score->w, X() + kWidth + 1, 1.0f);
  const DrawRecord* mark = test::FindText(log_, "Complete!");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->font, Font[4]);
  EXPECT_NEAR(mark->y + mark->h / 2, B() - 669, 1.0f);
  const DrawRecord* stamp = test::FindText(log_, "14-12-2026, 12:34:56");
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->x, X() + 9);
  EXPECT_NEAR(stamp->y + stamp->h, B() - 583, 1.0f);

  std::vector<float> badge_x;
  for (const DrawRecord& d : Drawn(DrawKind::Image)) {
    if (d.image != BadgeIcons) continue;
    badge_x.push_back(d.x - 64 * 0.28f / 2);  // the top-left corner of a centred icon
    EXPECT_FLOAT_EQ(d.sx, 0.28f);
    EXPECT_NEAR(d.y - 64 * 0.28f / 2, B() - 629, 1e-3);
    EXPECT_EQ(d.cell, badge_x.size() == 1 ? 0 : 2);
  }
  ASSERT_EQ(badge_x.size(), 2u);
  EXPECT_NEAR(badge_x[0], X() + 11, 1e-3);
  EXPECT_NEAR(badge_x[1], X() + 51, 1e-3);

  r->Best[30] = 0;
  Frame(1);
  EXPECT_EQ(test::FindText(log_, "Complete!"), nullptr);
  EXPECT_NE(test::FindText(log_, "12345"), nullptr);
}

// ---- Online panel ---------------------------------------------------------------------------

TEST_F(HiscorePanel, OnlinePanelShowsItsOwnRecordsAndSharesPinAndScroll) {
  Add(Highscores, "local", 70);
  for (int i = 1; i <= 4; ++i) Add(AltScores, "net" + std::to_string(i), 10 * i, -1);
  Add(AltScores, "net level", 999, -1, 3);
  Frame(1);
  const ScoreRef local_best = ThisIsHigh;
  ASSERT_NE(local_best, nullptr);

  HoldMe = 1003;
  Frame(1, {}, -1, -1, true);
  EXPECT_EQ(TableNames(), (std::vector<std::string>{"net4", "net3", "net2", "net1"}));
  EXPECT_EQ(test::FindText(log_, "local"), nullptr);
  EXPECT_EQ(test::FindText(log_, "net level"), nullptr);
  EXPECT_EQ(ThisIsHigh, local_best);
  EXPECT_EQ(BoxName(), "net2");
  const auto rects = Drawn(DrawKind::Rect);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].y, B() - 575);  // the background reaches the bottom line
  const auto box = std::find_if(rects.begin(), rects.end(),
                                [&](const DrawRecord& d) { return d.y == B() - 719; });
  ASSERT_NE(box, rects.end());
  EXPECT_EQ(box->r, 125);
  EXPECT_EQ(box->g, 180);
  EXPECT_EQ(box->b, 125);
  EXPECT_FLOAT_EQ(box->alpha, 1.0f);

  // Scrolled online, the local graph opens scrolled too; the local panel shows no online records.
  Frame(1, {VScrw - (kWidth + 32) + 10, B() - 75}, -1, -1, true);
  EXPECT_EQ(fscroll, 8);
  Frame(1);
  ASSERT_FALSE(Points().empty());
  EXPECT_EQ(Points()[0].x, VScrw - 24 + 8);
  EXPECT_EQ(TableNames(), std::vector<std::string>{"local"});

  // Over 50 matching online records: the first shown online call prunes; hidden ones do not.
  AltScores.clear();
  for (int i = 1; i <= 55; ++i) Add(AltScores, "n" + std::to_string(i), i <= 40 ? 100 : 1, -1);
  Frame(0, {}, -1, -1, true);
  EXPECT_EQ(AltScores.size(), 55u);
  Frame(1, {}, -1, -1, true);
  EXPECT_EQ(AltScores.size(), 50u);
  EXPECT_EQ(Highscores.size(), 1u);
}

}  // namespace
}  // namespace cv
