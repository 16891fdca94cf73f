// The online table panel: the hiscore panel's routine over the downloaded online records, with its
// background reaching the bottom line. Its negative mode keeps ThisIsHigh as the local panel set it
// and draws the details box opaque.
#include "scores/hiscore_panel.h"
#include "scores/hiscore_panel_steps.h"

namespace cv {

int AltGraph(int x, int width, int mode, int level, int flags, int shown) {
  return panel::RunPanel(AltScores, x, width, mode, level, flags, shown,
                         panel::kOnlineBackgroundTop);
}

}  // namespace cv
