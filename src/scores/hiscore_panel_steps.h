// The steps that the hiscore panel's routine shares between its files: the routine itself over any
// record list (used by the local and the online panel), and the score-history graph and details
// box steps that run at their places inside it.
#pragma once

#include <cstdint>

#include "scores/score_record.h"

namespace cv::panel {

// Where the panel's background begins above the bottom line: the online panel's reaches the
// bottom line itself, the local one stops 8 units short of it.
inline constexpr int kLocalBackgroundTop = 583;
inline constexpr int kOnlineBackgroundTop = 575;

// The panel's bottom line B: 10 units above the canvas's bottom edge.
int PanelBottom();

// One call of the panel over `list`; the arguments and result are those of Graph.
int RunPanel(ScoreList& list, int x, int width, int mode, int level, int flags, int shown,
             int background_top);

// The graph's state for one call.
struct GraphPass {
  int32_t maximum = 0;  // the scale maximum, low 32 bits of the best score
  int cx = 0;           // the next column's centre
  int prev_x = 0, prev_y = 0;
  int columns = 0;      // columns drawn so far in this call
};

void StartGraph(GraphPass& pass);
void RaiseMaximum(GraphPass& pass, const Scores& record);
void CompleteMaximum(GraphPass& pass);
void DrawTopLine(int x);
// Draws the column of record at list position p, tests its hover and click; `held` is the left
// mouse button's state in this frame.
void ColumnSteps(GraphPass& pass, const ScoreRef& record, int p, int x, bool held);
void ScrollGraph(int width);
void DrawDetailsBox(const Scores& record, int x, int width, int mode);

}  // namespace cv::panel
