// The hiscore and about tabs' contents, each with its background colour. The hiscore panel is
// called on every tab, so the best-records table stays current even while it is not shown.
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "frontend/front_end_state.h"
#include "scores/hiscore_panel.h"

namespace cv {

void HiscoreSection() {
  SetCol(255, 255, 255, 1);
  Graph(PanelX, PanelWidth, GameMode, GameLevel, GameFlags, FrontTab == TabHiscore ? 1 : 0);
  SetCol(255, 255, 255, 1);
  UseFont(1, 7);
  if (FrontTab == TabHiscore) {
    AimGradR = 0.2f;
    AimGradG = 0.0f;
    AimGradB = 1.0f;
    Text(PanelX + PanelWidth / 2, 50, "Hiscores", 1, 0);
  }
}

void AboutSection() {
  SetCol(255, 255, 255, 1);
  UseFont(1, 7);
  if (FrontTab != TabAbout) return;
  const int centre = PanelX + PanelWidth / 2;
  Text(centre, 50, "About", 1, 0);
  UseFont(1, 2);
  AimGradR = 0.0f;
  AimGradG = 0.2f;
  AimGradB = 1.0f;
  // credits is one past the last stored line; the extra call draws the empty slot.
  const int last = credits;
  for (int n = 1; n <= last && n < static_cast<int>(Credit.size()); ++n) {
    Text(centre, 115 + (n - 1) * 20, Credit[static_cast<size_t>(n)], 1, 0);
  }
}

}  // namespace cv
