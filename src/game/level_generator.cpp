// The level generator: fence ring, scattered wall blocks, wall bars and a hidden route of straight
// runs with items along it, made again from scratch until the level passes its test.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "game/game_state.h"
#include "platform/random.h"

namespace cv {

int px = 0, py = 0, pd = 0, pm = 0, stepped = 0;
int Level = 1;
int target = 0;
int gspd = 8, gtick = 50;
std::string FinR = "Target Reached";

namespace {

constexpr int kLast = kBoardSize - 1;
constexpr int kCells = kBoardSize * kBoardSize;
constexpr int kShortestRun = 4;
constexpr int kLongestRun = 10;
constexpr int kRotateTries = 101;

bool OnBoard(int x, int y) { return x >= 0 && y >= 0 && x <= kLast && y <= kLast; }
int& GridAt(int x, int y) { return Grid[static_cast<size_t>(CellIndex(x, y))]; }
int& PathAt(int x, int y) { return Path[static_cast<size_t>(CellIndex(x, y))]; }

void Step(int direction, int& x, int& y) {
  switch (direction) {
    case 1: ++x; break;
    case 2: ++y; break;
    case 3: --x; break;
    case 4: --y; break;
    default: break;
  }
}

// What the route laid so far in this attempt adds up to, kept as it is laid so that judging the
// attempt needs no sweep of the board.
struct RouteTally {
  int items = 0;
  int tx = 60, ty = 60, maxx = -6, maxy = -6;
};
RouteTally tally;

void TallyRouteCell(int x, int y, bool item) {
  if (item) ++tally.items;
  if (x < tally.tx) tally.tx = x;
  if (y < tally.ty) tally.ty = y;
  if (x > tally.maxx) tally.maxx = x;
  if (y > tally.maxy) tally.maxy = y;
}

// Column by column, row by row, one draw per cell: fence on the ring, now and then a wall block.
// The draws are made first in that order; the rows are laid from two patterns and only the few
// cells whose draw gave a wall block are visited.
void ResetBoard() {
  static std::array<int32_t, kCells> draws;
  plat::RandFill(0, 69, draws.data(), draws.size());
  std::array<int, kBoardSize> fence_row, inner_row;
  fence_row.fill(CellFence);
  inner_row.fill(CellEmpty);
  inner_row.front() = inner_row.back() = CellFence;
  for (int y = 0; y <= kLast; ++y) {
    const auto& row = y == 0 || y == kLast ? fence_row : inner_row;
    std::copy(row.begin(), row.end(), &GridAt(0, y));
    std::fill_n(&PathAt(0, y), kBoardSize, 0);
  }
  for (int i = 0; i < kCells; ++i)
    if (draws[static_cast<size_t>(i)] == 1) GridAt(i / kBoardSize, i % kBoardSize) = CellWall;
}

// True when a wall block lies within two cells across the bar at position along it. Lines run
// from 5 to 50, so only the position along the bar can fall off the board (at 56).
bool CrossHoldsWall(int along, int line, bool horizontal) {
  if (along > kLast) return false;
  bool wall = false;
  for (int across = line - 2; across <= line + 2; ++across)
    wall |= (horizontal ? GridAt(along, across) : GridAt(across, along)) == CellWall;
  return wall;
}

// A wall block anywhere within one cell along the bar and two across it stops the bar there. The
// windows are all judged on the board as it stood before the bar, so a bar never cuts gaps into
// itself, and its cells can turn into walls at once.
void LayBar(int m) {
  const int s = plat::Rand(5, 35);
  const int line = m <= 10 ? 5 * m : plat::Rand(5, 50);
  const int e = s + plat::Rand(8, 20);
  const bool horizontal = plat::Rand(1, 2) == 1;
  std::array<bool, kBoardSize + 2> cross{};  // cross[k + 1] for k from s - 1 to e + 1
  for (int k = s - 1; k <= e + 1; ++k) cross[static_cast<size_t>(k + 1)] = CrossHoldsWall(k, line, horizontal);
  std::array<bool, kBoardSize> stopped{};
  for (int k = s; k <= e; ++k) {
    const size_t at = static_cast<size_t>(k + 1);
    stopped[static_cast<size_t>(k)] = cross[at - 1] || cross[at] || cross[at + 1];
  }
  for (int k = s; k <= e; ++k) {
    if (stopped[static_cast<size_t>(k)]) continue;
    if (horizontal) GridAt(k, line) = CellWall;
    else GridAt(line, k) = CellWall;
  }
}

void FenceRing() {
  for (int i = 0; i <= kLast; ++i) {
    GridAt(i, 0) = GridAt(i, kLast) = CellFence;
    GridAt(0, i) = GridAt(kLast, i) = CellFence;
  }
}

// How many free cells lie in a row from (x, y) in each direction, up to the longest run.
std::array<int, 5> FreeReach(int x0, int y0) {
  std::array<int, 5> reach{};
  for (int direction = 1; direction <= 4; ++direction) {
    int x = x0, y = y0, n = 0;
    for (; n < kLongestRun; ++n) {
      Step(direction, x, y);
      if (!OnBoard(x, y) || GridAt(x, y) != CellEmpty || PathAt(x, y) != 0) break;
    }
    reach[static_cast<size_t>(direction)] = n;
  }
  return reach;
}

// True when no run from the cursor could be free: every try of Rotate then fails, whatever it
// draws, and since a failed Rotate changes nothing, so does every later one of the attempt.
bool BoxedIn(const std::array<int, 5>& reach) {
  return *std::max_element(reach.begin() + 1, reach.end()) < kShortestRun;
}

// The draws of that many boxed-in Rotate calls are only stepped over; the last length drawn is
// still left in pm.
void StepOverBoxedRotates(int calls) {
  pd = 0;
  plat::RandSkip(static_cast<size_t>(2 * kRotateTries * calls - 1));
  pm = plat::Rand(kShortestRun, kLongestRun);
}

// Rotate's tries from a cursor that has a free run somewhere.
void LayRun(const std::array<int, 5>& reach) {
  pd = 0;
  pm = 0;
  int tries = 0;
  for (;;) {
    pd = plat::Rand(1, 4);
    pm = plat::Rand(kShortestRun, kLongestRun);
    ++tries;
    if (pm <= reach[static_cast<size_t>(pd)]) break;
    pd = 0;
    if (tries >= kRotateTries) return;
  }
  for (int i = 0; i < pm; ++i) {
    Step(pd, px, py);
    PathAt(px, py) = 1;
    bool item = false;
    if (--stepped < 0) {
      GridAt(px, py) = CellItem;
      stepped = plat::Rand(5, 12);
      item = true;
    }
    TallyRouteCell(px, py, item);
  }
}

// One attempt; true when the level passes.
bool Attempt(int& sx, int& sy) {
  px = sx = plat::Rand(12, 43);
  py = sy = plat::Rand(12, 43);
  ResetBoard();
  for (int m = 1; m <= 20; ++m) LayBar(m);
  stepped = plat::Rand(6, 12);
  tally = RouteTally{};
  for (int i = 0; i < 64; ++i) {
    const std::array<int, 5> reach = FreeReach(px, py);
    if (BoxedIn(reach)) {
      StepOverBoxedRotates(64 - i);
      break;
    }
    LayRun(reach);
  }

  target = tally.items;
  FenceRing();
  const bool passed = std::abs(tally.tx - tally.maxx) > 38 &&
                      std::abs(tally.ty - tally.maxy) > 38 && target > 25;
  pd = 0;
  if (target > 20) target = 20;
  return passed;
}

}  // namespace

void Rotate() {
  const std::array<int, 5> reach = FreeReach(px, py);
  if (BoxedIn(reach)) StepOverBoxedRotates(1);
  else LayRun(reach);
}

void GetLev() {
  int sx = 0, sy = 0;
  while (!Attempt(sx, sy)) {
  }
  px = sx;
  py = sy;
  gspd = 9 - Level;
  gtick = 50;
  FinR = "Target Reached";
  if (gspd < 4) gspd = 4;
}

}  // namespace cv
