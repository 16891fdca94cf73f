// Finish: saves the settings and the scores, shows the closing screen once, waits for the hands to
// leave the keys and then for any key, and ends the process.
#include "engine/closing_screen.h"

#include "controls/controls.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/system.h"
#include "scores/scores_service.h"

namespace cv {

namespace {

bool AnythingPressed() {
  constexpr int kF4 = 115, kLeftAlt = 164, kRightAlt = 165;
  if (GetKey() > 0) return true;
  if (plat::MouseDown(1) || plat::MouseDown(2)) return true;
  if (plat::KeyDown(kF4) && (plat::KeyDown(kLeftAlt) || plat::KeyDown(kRightAlt))) return true;
  return plat::CloseRequested();
}

void DrawClosingScreen() {
  const int h = VScrh / 2;
  CLS3d(1);
  AddGradient();
  plat::DrawImage(logo, 256, 256, 0);
  plat::DrawImage(VrelLogo, static_cast<float>(VScrw - 256), 256, 0);

  UseFont(1, 6);
  SetCol(180, 255, 255, 1);
  Text(VScrw / 2, h, "Thanks for Playing", 1, 1);

  struct Line {
    int dy;
    float r, g, b;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {40, 255, 255, 180, "Why not take the next few minutes to hop back to the site"},
      {80, 255, 255, 180, "where you found this game, and leave a comment."},
      {130, 255, 255, 180, "Good or bad, every little helps."},
      {180, 255, 210, 180, "There are so many wonderful homebrew communities"},
      {220, 255, 210, 180, "and developers out there, who bring you hundreds"},
      {260, 255, 210, 180, "of free games, every month."},
      {320, 255, 255, 180, "Give a little back."},
      {380, 180, 255, 255, "Feedback is King"},
  };
  UseFont(2, 5);
  for (const Line& line : kLines) {
    SetCol(line.r, line.g, line.b, 1);
    Text(40, h + line.dy, line.text, 0, 0);
  }
  plat::Present(true);
}

}  // namespace

void Finish() {
  plat::ShowPointer();
  SaveIni();
  SaveScores();
  Debug("Closing Up");
  Debug("");
  Debug("Bye!");
  Debug("");
  Debug("Play again, soon!!");

  DrawClosingScreen();

  // Let go of whatever ended the program (for at most 120 passes), then wait for a new press.
  for (int pass = 1; pass <= 120; ++pass) {
    const bool held = AnythingPressed();
    plat::Delay(16);
    if (!held) break;
  }
  while (!AnythingPressed()) plat::Delay(1);

  plat::CloseDisplay();
  CloseDebugLog();
  plat::EndProcess(0);
}

}  // namespace cv
