// The options overlay's frame: the slide, the panel, the "Graphics" column (window or full screen,
// display size, slow-system mode) and "Apply". The rest of the panel lives in the section files.
#include "options/options_overlay.h"

#include <string>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "options/options_sections.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"

namespace cv {

int OptionScreen = 0;
int optin = -300;

namespace {

// The mode list is only ever stepped within 0..MostResses, but a stale index must never read
// outside the table.
int ModeEntry(const std::array<int, 2500>& table, int index) {
  if (index < 0 || index >= static_cast<int>(table.size())) return 0;
  return table[static_cast<size_t>(index)];
}

void StepResolution() {
  // The keys are read in order and only until one was hit: a hit left unread stays for later.
  if (plat::KeyHit(plat::kKeyRight) != 0 || plat::KeyHit(plat::kKeyUp) != 0 || mh1 != 0) {
    Options[OptResolution] += 1;
    if (Options[OptResolution] > MostResses) Options[OptResolution] = 1;
    Options[OptWidth] = ModeEntry(ResolutionW, Options[OptResolution]);
    Options[OptHeight] = ModeEntry(ResolutionH, Options[OptResolution]);
  }
  if (plat::KeyHit(plat::kKeyLeft) != 0 || plat::KeyHit(plat::kKeyDown) != 0 || mh2 != 0) {
    Options[OptResolution] -= 1;
    if (Options[OptResolution] < 1) Options[OptResolution] = MostResses;
    Options[OptWidth] = ModeEntry(ResolutionW, Options[OptResolution]);
    Options[OptHeight] = ModeEntry(ResolutionH, Options[OptResolution]);
  }
}

void QualityLabel() {
  const int height = Options[OptHeight];
  if (height < 900) {
    SetCol(255, 180, 80, 1);
    Text(80, optin + 128, "Small (Bit blurry)");
  } else if (height <= 960) {
    SetCol(255, 255, 80, 1);
    Text(80, optin + 128, "Native (Crisp, Clear)");
  } else {
    SetCol(180, 255, 80, 1);
    Text(80, optin + 128, "Bigger! (High-Definition!)");
  }
}

void ApplyBox() {
  SetSize(1);
  SetCol(0, 120, 0, 0.5f);
  const int w = plat::TextWidth("Apply") + 4;
  const int h = plat::TextHeight() + 4;
  if (Mousein(18, optin + 258, w, h) != 0) {
    plat::DrawRect(18, static_cast<float>(optin + 258), static_cast<float>(w),
                   static_cast<float>(h));
    // Inside a display-mode change (its engine test's frames run this overlay too) a second
    // change would free the assets the first is still drawing with: the click is dropped.
    if (mh1 != 0 && DisplayModeChanging()) mh1 = 0;
    if (mh1 != 0) {
      mh1 = 0;
      OptionScreen = 0;
      SaveIni();
      // The engine test inside runs whole frames, this overlay included, which slide it shut.
      ChangeRes();
      // Those frames left their own drawing state and the fonts have new handles.
      plat::SetFont(Font[2]);
      ResetDraw();
    }
  }
  SetCol(80, 255, 80, 1);
  Text(20, optin + 260, "Apply");
}

}  // namespace

int Option() {
  // The clicks are those the frame service read with the pointer at the end of the last frame.
  if (OptionScreen == 1 && optin < 0) optin += 32;
  if (OptionScreen == 0 && optin > -300) optin -= 32;
  if (optin <= -300) return 0;

  plat::SetFont(Font[2]);
  ResetDraw();

  // A dark multiply over the screen beneath, a grey veil, and a light lower edge.
  const float width = static_cast<float>(VScrw);
  Blend(BlendShade);
  SetCol(40, 40, 40, 0.8f);
  plat::DrawRect(0, 0, width, static_cast<float>(optin + 300));
  Blend(BlendAlpha);
  SetCol(80, 80, 80, 0.4f);
  plat::DrawRect(0, 0, width, static_cast<float>(optin + 298));
  SetCol(180, 255, 180, 1);
  plat::DrawRect(0, static_cast<float>(optin + 298), width, 2);

  // The panel's icons must show whatever the screen beneath spent of this frame's budgets.
  DrawCount[LayerMain] = 0;
  DrawCount[LayerGlow] = 0;

  SetCol(80, 255, 80, 1);
  Text(20, optin + 4, "Graphics");
  OptionButton(OptFullscreen, 20, 30, 13, "Windowed", "Fullscreen", "", "", "", "");
  const int over_button = OptionButton(OptWidescreen, 20, 70, 11, "Resolution", "", "", "", "", "");
  if (over_button != 0 || Mousein(20, optin + 70, 200, 70) != 0) StepResolution();

  SetSize(1);
  Text(20, optin + 108,
       std::to_string(Options[OptWidth]) + "x" + std::to_string(Options[OptHeight]));
  QualityLabel();

  SetCol(80, 255, 80, 1);
  OptionButton(OptESS, 20, 146, 18, "Draw all Frames|Decent System", "Frameskip|Slow System", "",
               "", "", "");

  ApplyBox();

  KeyBindingGrid();
  AudioColumn();
  JoystickList();
  return 0;
}

}  // namespace cv
