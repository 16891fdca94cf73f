// The hiscore panel's routine: choosing the 25 best matching records into HighTable, the table
// rows with their hover and pin, and the pruning that keeps the record list short. The graph and
// the details box (hiscore_panel_graph.cpp) run at their places inside the same call.
#include "scores/hiscore_panel.h"

#include <iterator>
#include <string>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "scores/hiscore_panel_steps.h"

namespace cv {

ScoreRef drawscore;
int HoldMe = 0;
int fscroll = 0;

namespace panel {
namespace {

constexpr int kTableRows = 25;
// Records at list positions up to this one are kept whatever their score.
constexpr int kKeptNewest = 50;
constexpr int kRowPinBase = 1000;
constexpr size_t kNameShown = 24;
constexpr size_t kScoreDigits = 12;

bool Matches(const ScoreRef& record, int mode, int level, int flags) {
  return record && record->Level == level && record->GameMode == mode &&
         record->GameFlags == flags;
}

bool InTable(const ScoreRef& record) {
  for (int k = 1; k <= kTableRows; ++k) {
    if (HighTable[static_cast<size_t>(k)] == record) return true;
  }
  return false;
}

// Puts record into slots 1 to 25, keeping them ordered by score, greatest first. The walk meets
// newer records first and a record only passes a strictly lower score, so among equal scores the
// newer stands higher and a later equal of row 25 stays out.
void InsertIntoTable(const ScoreRef& record) {
  int empty = 0;
  int lower = 0;
  for (int s = kTableRows; s >= 1; --s) {
    const ScoreRef& held = HighTable[static_cast<size_t>(s)];
    if (!held) {
      empty = s;
    } else if (held->Score < record->Score) {
      lower = s;
    }
  }
  if (lower == 0) lower = empty;
  if (lower == 0) return;
  for (int s = kTableRows; s >= lower + 1; --s) {
    const auto from = static_cast<size_t>(s - 1);
    if (HighTable[from]) HighTable[static_cast<size_t>(s)] = HighTable[from];
  }
  HighTable[static_cast<size_t>(lower)] = record;
}

// Twelve digits with leading zeros; a longer score shows only its last twelve.
std::string RowScoreText(int64_t score) {
  const std::string text = std::string(kScoreDigits, '0') + std::to_string(score);
  return text.substr(text.size() - kScoreDigits);
}

void RowSteps(int k, const ScoreRef& record, int x, int width, bool held) {
  const int y = PanelBottom() - 579 + 17 * (k - 1);
  if (k == HoldMe - kRowPinBase && !drawscore) drawscore = record;
  SetCol(255, 255, 255, 1);
  if (Mousein(x + 9, y, width, 18) == 1) {
    drawscore = record;
    if (held) HoldMe = kRowPinBase + k;
  }
  Text(x + 9, y, record->Name.substr(0, kNameShown), 0, 0);
  Text(x + width + 1, y, RowScoreText(record->Score), 2, 0);
  if (drawscore == record) {
    SetCol(255, 255, 255, 0.3f);
    plat::DrawRect(static_cast<float>(x + 9), static_cast<float>(y), static_cast<float>(width), 17);
  }
}

}  // namespace

int PanelBottom() { return VScrh - 10; }

int RunPanel(ScoreList& list, int x, int width, int mode, int level, int flags, int shown,
             int background_top) {
  const bool drawn = shown != 0;
  const int bottom = PanelBottom();

  for (int k = 1; k <= kTableRows; ++k) HighTable[static_cast<size_t>(k)] = nullptr;
  GraphPass pass;
  StartGraph(pass);

  for (const ScoreRef& record : list) {
    if (!Matches(record, mode, level, flags)) continue;
    RaiseMaximum(pass, *record);
    InsertIntoTable(record);
  }
  CompleteMaximum(pass);

  // The button is read once, so every row and column of the frame sees the same state.
  const bool held = drawn && plat::MouseDown(1);

  if (drawn) {
    SetSize(1);
    ResetDraw();
    SetCol(0, 0, 0, 0.6f);
    plat::DrawRect(static_cast<float>(x + 7), static_cast<float>(bottom - background_top),
                   static_cast<float>(width + 2), 575);
    DrawTopLine(x);
    drawscore = nullptr;

    int p = 0;
    for (auto it = list.begin(); it != list.end();) {
      // Held in a local, so removing its list entry keeps the record alive for the rest of the step.
      const ScoreRef record = *it;
      if (!Matches(record, mode, level, flags)) {
        ++it;
        continue;
      }
      ++p;
      if (p == HoldMe && !drawscore) drawscore = record;
      const bool pruned = p > kKeptNewest && !InTable(record);
      ColumnSteps(pass, record, p, x, held);
      it = pruned ? list.erase(it) : std::next(it);
    }
    ScrollGraph(width);
  }

  int result = 0;
  bool first = true;
  plat::SetFont(Font[3]);
  for (int k = 1; k <= kTableRows; ++k) {
    const ScoreRef record = HighTable[static_cast<size_t>(k)];
    if (!record) continue;
    if (first) {
      first = false;
      result = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(record->Score)));
      if (mode >= 0) ThisIsHigh = record;
    }
    if (drawn) RowSteps(k, record, x, width, held);
  }

  if (drawn && drawscore) DrawDetailsBox(*drawscore, x, width, mode);
  return result;
}

}  // namespace panel

int Graph(int x, int width, int mode, int level, int flags, int shown) {
  return panel::RunPanel(Highscores, x, width, mode, level, flags, shown,
                         panel::kLocalBackgroundTop);
}

}  // namespace cv
