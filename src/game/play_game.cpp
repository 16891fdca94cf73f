// The play loop: one whole game frame by frame, from the first level to game over or a quit from
// the pause screen, and the score record that the finished game leaves in the local list.
#include <algorithm>
#include <string>

#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "game/game_state.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/random.h"

namespace cv {

namespace {

constexpr int kCell = 16;
// The end timer's mark of a game quit from the pause screen.
constexpr int kQuit = FpsQuit;

bool OnBoard(int x, int y) { return x >= 0 && y >= 0 && x < kBoardSize && y < kBoardSize; }
// Cells off the board count as empty and are never written.
int CellAt(int x, int y) { return OnBoard(x, y) ? Grid[static_cast<size_t>(CellIndex(x, y))] : 0; }
void SetCell(int x, int y, int code) {
  if (OnBoard(x, y)) Grid[static_cast<size_t>(CellIndex(x, y))] = code;
}

std::string LastDigits(const std::string& zeros, long long value) {
  const std::string text = zeros + std::to_string(value);
  return text.substr(text.size() - zeros.size());
}

struct PlayState {
  int animFrame = 0;
  int moveDelay = 0;
  int moved = 0;
  int bonus = 0;
  int endTimer = 0;
  int boardX = 0;
  int boardY = 0;
};

void DrawBoard(const PlayState& s) {
  const int half_w = VScrw / 2, half_h = VScrh / 2;
  SetSize(1.71f);
  SetCol(150, 150, 150);
  drawimg(grass, half_w - 440, half_h - 440, 0, LayerMain);

  ResetDraw();
  if (pd == 0) {
    // The start marker, under the tiles, until the player picks a direction.
    SetSize(0.75f);
    SetCol(180, 180, 180, 0.5f);
    drawimg(gfx, s.boardX + kCell * px - kCell, s.boardY + kCell * py - kCell, s.animFrame / 15,
            LayerMain);
  }
  SetCol(255, 255, 255, 1);
  SetSize(0.25f);
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y)
      if (const int code = CellAt(x, y); code > 0)
        drawimg(gfx, s.boardX + kCell * x, s.boardY + kCell * y, code, LayerMain);
  SetSize(0.5f);
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y)
      if (CellAt(x, y) == CellItem)
        drawimg(gfx, s.boardX + kCell * x - 8, s.boardY + kCell * y - 8, CellItem, LayerMain);
  SetSize(0.25f);
  drawimg(gfx, s.boardX + kCell * px, s.boardY + kCell * py, s.animFrame / 15, LayerMain);
}

// Later controls override earlier ones; a turn straight into a wall block is refused.
void Steer() {
  struct Turn {
    int slot, direction, dx, dy;
  };
  static constexpr std::array<Turn, 4> kTurns = {{{SlotUp, 4, 0, -1},
                                                  {SlotLeft, 3, -1, 0},
                                                  {SlotRight, 1, 1, 0},
                                                  {SlotDown, 2, 0, 1}}};
  for (const Turn& t : kTurns)
    if (PlayKey(t.slot, 1) && CellAt(px + t.dx, py + t.dy) != CellWall) pd = t.direction;
}

void PickUp(PlayState& s) {
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (CellAt(px + dx, py + dy) != CellItem) continue;
      --target;
      SetCell(px + dx, py + dy, CellEmpty);
      if (target > 0) {
        PlaySFX(2, 1.0f, 1.0f, 0.0f);
        score += 10;
      }
      if (target < 1) {
        target = 0;
        ++s.bonus;
        score += 25;
        PlaySFX(3, 1.0f, 1.0f, 0.0f);
      }
    }
  }
}

void StepHead(PlayState& s) {
  if (s.moveDelay >= 1 || pd <= 0 || s.endTimer != 0) return;
  switch (pd) {
    case 1: ++px; break;
    case 2: ++py; break;
    case 3: --px; break;
    case 4: --py; break;
    default: break;
  }
  s.moveDelay = gspd;
  s.moved = 1;
  if (--gtick < 1) {
    gtick = 50;
    --gspd;
  }
  if (gspd < 3) gspd = 3;
}

void DrawHud(const PlayState& s) {
  ResetDraw();
  UseFont(1, 5);
  SetCol(100, 255, 100);
  const int half_h = VScrh / 2;
  const int left = s.boardX / 2, right = VScrw - s.boardX / 2;
  Text(left, half_h - 150, "Target", 1, 1);
  Text(left, half_h - 100, LastDigits("00", target), 1, 1);
  Text(left, half_h + 100, "Bonus", 1, 1);
  Text(left, half_h + 150, LastDigits("00", s.bonus), 1, 1);
  if (score < 0) score = 0;
  Text(right, half_h - 25, "Score", 1, 1);
  Text(right, half_h + 25, LastDigits("00000000", score), 1, 1);
}

void RunEndSequence(PlayState& s) {
  if (s.endTimer <= 0 || s.endTimer >= kQuit) return;
  ++s.endTimer;
  if (FinR == "Target Reached" && s.endTimer == 80) {
    s.endTimer = 0;
    ++Level;
    GetLev();
  }
  UseFont(1, 5);
  Twibbon(static_cast<float>(VScrw / 2), 0.6f * static_cast<float>(VScrh), FinR,
          static_cast<float>(std::min(s.endTimer - 45, 0)), 2, 24, 15, 0, 0.75f);
}

void PlayFrame(PlayState& s) {
  CLS3d(1);
  ResetDraw();
  s.animFrame = (s.animFrame + 1) % 30;
  s.boardX = VScrw / 2 - 448;
  s.boardY = VScrh / 2 - 448;
  DrawBoard(s);

  if (s.moveDelay > 0) --s.moveDelay;
  Steer();
  PickUp(s);
  const int here = CellAt(px, py);
  if (here == CellWall) {
    score -= 50;
    PlaySFX(4, 1.0f, 1.0f, 0.0f);
  }
  if (here == CellFence && s.moved == 1) {
    PlaySFX(5, 1.0f, 1.0f, 0.0f);
    if (target < 1) {
      FinR = "Target Reached";
      s.endTimer = 1;
    }
    if (target > 0) {
      FinR = "Game Over";
      s.endTimer = 1;
    }
  }
  SetCell(px, py, CellFence);
  s.moved = 0;
  StepHead(s);
  if (PlayKey(SlotButton2, 1)) GetLev();

  DrawHud(s);
  RunEndSequence(s);
  if (fps(UseFPS, 0, MouseInput) == FpsQuit) {
    s.endTimer = kQuit;
    FinR = "QUIT!?";
  }
}

}  // namespace

int PlayGame() {
  PlayState s;
  GameRun run;
  plat::SeedRnd(plat::Millisecs());
  Level = 1;
  GetLev();

  while (s.endTimer != kQuit) PlayFrame(s);

  run.Finish();
  return 0;
}

}  // namespace cv
