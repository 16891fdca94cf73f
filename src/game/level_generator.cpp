// The level generator: fence ring, scattered wall blocks, wall bars and a hidden route of straight
// runs with items along it, made again from scratch until the level passes its test.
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

bool OnBoard(int x, int y) { return x >= 0 && y >= 0 && x <= kLast && y <= kLast; }
bool OnRing(int x, int y) { return x == 0 || y == 0 || x == kLast || y == kLast; }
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

// A wall block anywhere within one cell along the bar and two across it stops the bar there.
bool WindowHoldsWall(int k, int line, bool horizontal) {
  for (int along = k - 1; along <= k + 1; ++along) {
    for (int across = line - 2; across <= line + 2; ++across) {
      const int x = horizontal ? along : across;
      const int y = horizontal ? across : along;
      if (OnBoard(x, y) && GridAt(x, y) == CellWall) return true;
    }
  }
  return false;
}

void LayBar(int m) {
  const int s = plat::Rand(5, 35);
  const int line = m <= 10 ? 5 * m : plat::Rand(5, 50);
  const int e = s + plat::Rand(8, 20);
  const bool horizontal = plat::Rand(1, 2) == 1;
  for (int k = s; k <= e; ++k) {
    if (WindowHoldsWall(k, line, horizontal)) continue;
    if (horizontal) GridAt(k, line) = CellWallMark;
    else GridAt(line, k) = CellWallMark;
  }
  // Marks turn into walls only now, so a bar never cuts gaps into itself.
  for (int x = 0; x <= kLast; ++x)
    for (int y = 0; y <= kLast; ++y)
      if (GridAt(x, y) == CellWallMark) GridAt(x, y) = CellWall;
}

// One attempt; true when the level passes.
bool Attempt(int& sx, int& sy) {
  px = sx = plat::Rand(12, 43);
  py = sy = plat::Rand(12, 43);
  for (int x = 0; x <= kLast; ++x) {
    for (int y = 0; y <= kLast; ++y) {
      int code = OnRing(x, y) ? CellFence : CellEmpty;
      if (plat::Rand(0, 69) == 1) code = CellWall;
      PathAt(x, y) = 0;
      GridAt(x, y) = code;
    }
  }
  for (int m = 1; m <= 20; ++m) LayBar(m);
  stepped = plat::Rand(6, 12);
  for (int i = 0; i < 64; ++i) Rotate();

  target = 0;
  int tx = 60, ty = 60, maxx = -6, maxy = -6;
  for (int x = 0; x <= kLast; ++x) {
    for (int y = 0; y <= kLast; ++y) {
      if (GridAt(x, y) == CellItem) ++target;
      if (PathAt(x, y) != 1) continue;
      if (x < tx) tx = x;
      if (y < ty) ty = y;
      if (x > maxx) maxx = x;
      if (y > maxy) maxy = y;
    }
  }
  for (int x = 0; x <= kLast; ++x)
    for (int y = 0; y <= kLast; ++y)
      if (OnRing(x, y)) GridAt(x, y) = CellFence;
  const bool passed = std::abs(tx - maxx) > 38 && std::abs(ty - maxy) > 38 && target > 25;
  pd = 0;
  if (target > 20) target = 20;
  return passed;
}

}  // namespace

void Rotate() {
  pd = 0;
  pm = 0;
  int tries = 0;
  for (;;) {
    pd = plat::Rand(1, 4);
    pm = plat::Rand(4, 10);
    bool free = true;
    int x = px, y = py;
    for (int i = 0; i < pm && free; ++i) {
      Step(pd, x, y);
      free = OnBoard(x, y) && GridAt(x, y) == CellEmpty && PathAt(x, y) == 0;
    }
    ++tries;
    if (free) break;
    pd = 0;
    if (tries > 100) return;
  }
  for (int i = 0; i < pm; ++i) {
    Step(pd, px, py);
    PathAt(px, py) = 1;
    if (--stepped < 0) {
      GridAt(px, py) = CellItem;
      stepped = plat::Rand(5, 12);
    }
  }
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
