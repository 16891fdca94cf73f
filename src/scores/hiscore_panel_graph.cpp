// The hiscore panel's score-history graph (one column per matching record, newest at the right,
// scrolled by resting the mouse at either end of the band) and the details box of the hovered or
// pinned record. These steps run inside the panel's routine, at the places it calls them.
#include <limits>
#include <string>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "platform/draw.h"
#include "scores/badges.h"
#include "scores/hiscore_panel.h"
#include "scores/hiscore_panel_steps.h"
#include "scores/time_stamps.h"

namespace cv::panel {
namespace {

constexpr int kBandHeight = 150;
constexpr int kColumnStep = 18;
constexpr int kPointCell = 7;
constexpr int kScrollStep = 8;
constexpr int kScrollMost = 1000;

int32_t Low32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The point's height, score * 150 / maximum truncated toward zero. It is worked out in 128 bits:
// wherever score * 150 fits in 64 bits that is the 64-bit quotient, and a score too large for it
// gives a height far off the band instead of an overflow.
int PointHeight(int64_t score, int32_t maximum) {
  const __int128 v = static_cast<__int128>(score) * kBandHeight / maximum;
  constexpr int kMost = std::numeric_limits<int>::max() / 2;
  if (v > kMost) return kMost;
  if (v < -kMost) return -kMost;
  return static_cast<int>(v);
}

}  // namespace

void StartGraph(GraphPass& pass) {
  pass = GraphPass{};
  pass.cx = VScrw - 24 + fscroll;
}

void RaiseMaximum(GraphPass& pass, const Scores& record) {
  if (record.Score > static_cast<int64_t>(pass.maximum)) pass.maximum = Low32(record.Score);
}

void CompleteMaximum(GraphPass& pass) {
  if (pass.maximum == 0) pass.maximum = 1;
}

void DrawTopLine(int x) {
  const int top = PanelBottom() - kBandHeight;
  SetCol(0, 0, 80, 1);
  plat::DrawLine(static_cast<float>(x + 7), static_cast<float>(top), static_cast<float>(VScrw - 8),
                 static_cast<float>(top));
}

void ColumnSteps(GraphPass& pass, const ScoreRef& record, int p, int x, bool held) {
  // Records left of the panel get no column at all, so they cannot be hovered either.
  if (pass.cx <= x + 1) return;
  const int bottom = PanelBottom();
  const int top = bottom - kBandHeight;
  const int cx = pass.cx;
  const int v = PointHeight(record->Score, pass.maximum);
  const int y = bottom - v;

  SetCol(static_cast<float>(255 - v), 255, 80, 1);
  drawimg(CommonIconsF, cx - 8, y - 8, kPointCell, LayerMain);
  SetCol(255, static_cast<float>(80 + v), 80, 1);
  if (pass.columns > 0) {
    plat::DrawLine(static_cast<float>(cx), static_cast<float>(y), static_cast<float>(pass.prev_x),
                   static_cast<float>(pass.prev_y));
  }
  SetCol(0, 0, 0, 0.3f);
  plat::DrawLine(static_cast<float>(cx - 9), static_cast<float>(top), static_cast<float>(cx - 9),
                 static_cast<float>(bottom - 1));
  pass.prev_x = cx;
  pass.prev_y = y;
  ++pass.columns;

  if (Mousein(cx - 9, top, 19, kBandHeight) == 1) {
    drawscore = record;
    if (held) HoldMe = p;
  }
  if (drawscore == record) {
    SetCol(255, 255, 255, 0.3f);
    plat::DrawRect(static_cast<float>(cx - 9), static_cast<float>(top), 19, kBandHeight);
  }
  pass.cx -= kColumnStep;
}

void ScrollGraph(int width) {
  const int top = PanelBottom() - kBandHeight;
  if (Mousein(VScrw - (width + 32), top, 64, kBandHeight) == 1 && fscroll < kScrollMost) {
    fscroll += kScrollStep;
  }
  if (Mousein(VScrw - 32, top, 62, kBandHeight) == 1 && fscroll > 0) fscroll -= kScrollStep;
}

void DrawDetailsBox(const Scores& record, int x, int width, int mode) {
  const int bottom = PanelBottom();
  if (mode < 0) {
    SetCol(125, 180, 125, 1);
  } else {
    SetCol(255, 255, 255, 0.6f);
  }
  plat::DrawRect(static_cast<float>(x + 3), static_cast<float>(bottom - 719),
                 static_cast<float>(width), 140);

  plat::SetFont(Font[1]);
  SetCol(80, 80, 0, 1);
  Text(x + 9, bottom - 715, record.Name, 0, 0);
  SetCol(0, 0, 80, 1);
  Text(x + width + 1, bottom - 694, std::to_string(record.Score), 2, 0);

  plat::SetFont(Font[4]);
  SetCol(0, 80, 0, 1);
  if (record.Best[30] == 1) Text(x + 9, bottom - 669, "Complete!", 0, 1);

  plat::SetFont(Font[3]);
  SetCol(0, 0, 0, 1);
  Text(x + 9, bottom - 583, StampDate(record.Timestamp) + ", " + StampTime(record.Timestamp), 0, 2);

  SetSize(0.28f);
  SetCol(255, 255, 255);
  for (int n = 1; n <= GameBadges; ++n) {
    plat::SetAlpha(1);
    if (GetFlag(record.Badges, n) == 1) {
      drawimg(BadgeIcons, x + 11 + 20 * (n - 1), bottom - 629, n - 1, LayerMain);
    }
  }
  SetSize(1);
}

}  // namespace cv::panel
