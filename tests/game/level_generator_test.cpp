// The level generator: what every accepted level guarantees, repeatability for a seed, and the
// route builder's give-up and laying rules on small fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "platform/random.h"

namespace cv {
namespace {

int At(const std::array<int, 10000>& board, int x, int y) {
  return board[static_cast<size_t>(CellIndex(x, y))];
}
bool OnRing(int x, int y) { return x == 0 || y == 0 || x == 55 || y == 55; }

TEST(LevelGenerator, EveryAcceptedLevelKeepsItsPromises) {
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    plat::SeedRnd(seed * 7919);
    Level = 1 + seed % 7;
    GetLev();
    int items = 0, tx = 99, ty = 99, maxx = -1, maxy = -1;
    for (int x = 0; x < 56; ++x) {
      for (int y = 0; y < 56; ++y) {
        const int code = At(Grid, x, y), path = At(Path, x, y);
        if (OnRing(x, y)) {
          ASSERT_EQ(code, CellFence) << x << "," << y;
          ASSERT_EQ(path, 0);
          continue;
        }
        ASSERT_TRUE(code == CellEmpty || code == CellItem || code == CellWall) << code;
        ASSERT_TRUE(path == 0 || path == 1);
        if (code == CellItem) {
          ++items;
          EXPECT_EQ(path, 1) << "item off the route at " << x << "," << y;
        }
        if (path == 1) {
          EXPECT_NE(code, CellWall) << "wall on the route at " << x << "," << y;
          tx = std::min(tx, x), ty = std::min(ty, y);
          maxx = std::max(maxx, x), maxy = std::max(maxy, y);
        }
      }
    }
    EXPECT_GE(items, 26);
    EXPECT_GE(maxx - tx, 39);
    EXPECT_GE(maxy - ty, 39);
    EXPECT_EQ(target, 20);
    EXPECT_GE(px, 12);
    EXPECT_LE(px, 43);
    EXPECT_GE(py, 12);
    EXPECT_LE(py, 43);
    EXPECT_EQ(pd, 0);
    EXPECT_EQ(gspd, std::max(4, 9 - Level));
    EXPECT_EQ(gtick, 50);
    EXPECT_EQ(FinR, "Target Reached");
  }
  Level = 1;
}

TEST(LevelGenerator, TheSameSeedGivesTheSameLevelAndOffBoardEntriesStayEmpty) {
  Level = 1;
  plat::SeedRnd(4242);
  GetLev();
  const auto grid = Grid, path = Path;
  const int x = px, y = py;
  plat::SeedRnd(4243);
  GetLev();
  EXPECT_NE(Grid, grid);
  plat::SeedRnd(4242);
  GetLev();
  EXPECT_EQ(Grid, grid);
  EXPECT_EQ(Path, path);
  EXPECT_EQ(px, x);
  EXPECT_EQ(py, y);
  for (int i = 0; i < 10000; ++i) {
    if (i % 100 < 56 && i / 100 < 56) continue;
    ASSERT_EQ(Grid[static_cast<size_t>(i)], 0) << i;
    ASSERT_EQ(Path[static_cast<size_t>(i)], 0) << i;
  }
}

TEST(LevelGenerator, ANewLevelMidGameResetsTheLevelStateOnly) {
  Level = 3;
  score = 1234;
  FinR = "Game Over";
  pd = 2;
  target = 0;
  gspd = 3;
  gtick = 7;
  plat::SeedRnd(99);
  GetLev();
  EXPECT_EQ(score, 1234);
  EXPECT_EQ(Level, 3);
  EXPECT_EQ(FinR, "Target Reached");
  EXPECT_EQ(pd, 0);
  EXPECT_EQ(target, 20);
  EXPECT_EQ(gspd, 6);
  EXPECT_EQ(gtick, 50);
  Level = 1;
  score = 0;
}

// FNV-1a over every value a level leaves behind, so any change in a board, a start cell, an item
// count or the number of random draws taken shows as a different digest.
struct Digest {
  uint64_t h = 0xcbf29ce484222325ull;
  void Add(int v) {
    h ^= static_cast<uint32_t>(v);
    h *= 0x100000001b3ull;
  }
};

TEST(LevelGenerator, TenThousandSeedsGiveTodaysLevels) {
  Level = 1;
  Digest boards, starts;
  for (int seed = 1; seed <= 10000; ++seed) {
    plat::SeedRnd(seed);
    GetLev();
    // Row by row through the arrays themselves: this runs 63 million times, also in unoptimised
    // sanitizer builds.
    int items = 0;
    for (size_t row = 0; row < 56 * 100; row += 100) {
      const int* grid = Grid.data() + row;
      const int* path = Path.data() + row;
      for (size_t x = 0; x < 56; ++x) {
        boards.Add(grid[x]);
        boards.Add(path[x]);
        items += grid[x] == CellItem;
      }
    }
    starts.Add(px);
    starts.Add(py);
    starts.Add(target);
    starts.Add(pm);
    starts.Add(stepped);
    starts.Add(items);
    // The next draw tells whether the generator took exactly as many draws as before.
    starts.Add(plat::Rand(0, 1 << 30));
  }
  EXPECT_EQ(boards.h, 14821684297240134198ull);
  EXPECT_EQ(starts.h, 18067655334753480221ull);
}

// A cleared board for the route builder: fences on the ring, nothing inside.
void ClearBoard() {
  Grid.fill(0);
  Path.fill(0);
  for (int x = 0; x < 56; ++x)
    for (int y = 0; y < 56; ++y)
      if (OnRing(x, y)) Grid[static_cast<size_t>(CellIndex(x, y))] = CellFence;
}

TEST(LevelGenerator, RotateLaysOneFreeRunWithItemsDueAndMovesTheCursor) {
  ClearBoard();
  px = py = 28;
  stepped = 0;  // the first cell laid receives an item
  plat::SeedRnd(5);
  Rotate();
  ASSERT_GE(pd, 1);
  ASSERT_LE(pd, 4);
  ASSERT_GE(pm, 4);
  ASSERT_LE(pm, 10);
  const int dx = pd == 1 ? 1 : pd == 3 ? -1 : 0, dy = pd == 2 ? 1 : pd == 4 ? -1 : 0;
  EXPECT_EQ(px, 28 + dx * pm);
  EXPECT_EQ(py, 28 + dy * pm);
  EXPECT_EQ(At(Grid, 28 + dx, 28 + dy), CellItem);
  int laid = 0;
  for (int i = 0; i < 10000; ++i) laid += Path[static_cast<size_t>(i)];
  EXPECT_EQ(laid, pm);
  for (int k = 1; k <= pm; ++k) EXPECT_EQ(At(Path, 28 + dx * k, 28 + dy * k), 1);
  EXPECT_EQ(At(Path, 28, 28), 0);  // the cursor's own cell is not part of the run
  EXPECT_GE(stepped, 5 - pm);
}

TEST(LevelGenerator, RotateGivesUpWhenEveryRunIsBlocked) {
  struct Case {
    const char* name;
    int blocker;  // what boxes the cursor in on all four sides
    bool on_path;
  } cases[] = {{"walls", CellWall, false}, {"items", CellItem, false}, {"route", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearBoard();
    px = py = 20;
    for (auto [x, y] : {std::pair{21, 20}, {19, 20}, {20, 21}, {20, 19}}) {
      Grid[static_cast<size_t>(CellIndex(x, y))] = c.blocker;
      if (c.on_path) Path[static_cast<size_t>(CellIndex(x, y))] = 1;
    }
    const auto grid = Grid, path = Path;
    stepped = 3;
    Rotate();
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 20);
    EXPECT_EQ(pd, 0);
    EXPECT_EQ(stepped, 3);
    EXPECT_EQ(Grid, grid);
    EXPECT_EQ(Path, path);
  }
}

TEST(LevelGenerator, ARunNeverLeavesTheBoardOrCrossesTheRing) {
  // A cursor in a corner pocket next to the ring: every run of 4 or more would reach it.
  ClearBoard();
  px = py = 2;
  Grid[static_cast<size_t>(CellIndex(5, 2))] = CellWall;
  Grid[static_cast<size_t>(CellIndex(2, 5))] = CellWall;
  plat::SeedRnd(11);
  Rotate();
  EXPECT_EQ(px, 2);
  EXPECT_EQ(py, 2);
  for (int i = 0; i < 10000; ++i) EXPECT_EQ(Path[static_cast<size_t>(i)], 0);
}

}  // namespace
}  // namespace cv
