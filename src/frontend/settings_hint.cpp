// The settings hint at the top left of the title screen. Its first line blinks while the display
// width setting is 800, the smallest mode, to point new players at the higher resolutions.
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"

namespace cv {

void SettingsHint() {
  ResetDraw();
  SetCol(255, 255, 255, 1);
  const bool narrow = MyScrw < 900;
  UseFont(2, 3);
  if (narrow) UseFont(2, 4);
  // The remainder keeps the clock's sign, so a negative clock reads as the lit half.
  if (Options[OptWidth] == 800 && MMillisecs() % 800 < 400) SetCol(255, 255, 0, 1);
  Text(4, 4, "Hit [Tab] for settings", 0, 0);
  SetCol(180, 255, 180, 1);
  UseFont(2, 2);
  if (narrow) UseFont(2, 3);
  Text(4, 35, "Redefine Controls", 0, 0);
  Text(4, 55, "Audio Options", 0, 0);
  Text(4, 75, "and Hi-Def gaming!", 0, 0);
}

}  // namespace cv
