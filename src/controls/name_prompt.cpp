// The name prompt after every game: a modal screen on which the player edits MyName before the
// game's score record is made. It runs its own frames, each ended by the frame service.
#include "controls/controls.h"
#include "controls/line_editing.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "engine/way_out.h"
#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "platform/random.h"
#include "scores/scores_service.h"

namespace cv {

namespace {

constexpr int kHeadingFont = 6, kNameFont = 5;
constexpr int kBlinkPeriodMs = 600, kCursorShownMs = 300;
// The score record text separates its fields with "|": a name holding one would shift every
// later field of its record when the score file is read back.
constexpr std::string_view kRefusedInName = "|";

bool EndInputsHeld() {
  return plat::KeyDown(plat::kKeyEscape) || plat::MouseDown(1) || plat::KeyDown(plat::kKeyEnter);
}

// Keeps taking events (the key tests do) and sleeping, so the window stays responsive. A stop
// signal or the display's loss ends it: no release may ever come, and the frame after it ends the
// program, recording the game under the name as it stands.
void WaitUntilEndInputsReleased() {
  while (EndInputsHeld() && !NobodyMayBeThere(WayOutAsked())) plat::Delay(1);
}

std::string CursorText() {
  // The clock may be negative once it has wrapped; the blink phase must not be.
  const int phase = ((MMillisecs() % kBlinkPeriodMs) + kBlinkPeriodMs) % kBlinkPeriodMs;
  return phase < kCursorShownMs ? "_" : " ";
}

void DrawPrompt() {
  SetCol(0, 255, 0);
  plat::SetFont(Font[kHeadingFont]);
  Text(VScrw / 2, VScrh / 2 - 100, "Enter Your Name", 1, 1);
  plat::SetFont(Font[kNameFont]);
  // Centred by the name alone, so the name stays still while the cursor blinks after it.
  Text(VScrw / 2 - plat::TextWidth(MyName) / 2, VScrh / 2, MyName + CursorText(), 0, 1);
}

}  // namespace

int GetPlayerName() {
  // Nothing pressed or typed during the game may reach the name.
  plat::FlushKeys();
  WaitUntilEndInputsReleased();

  bool ended = false;
  while (!ended) {
    CLS3d(1);
    AddGradient();
    EditLine(MyName, kRefusedInName);
    DrawPrompt();
    // Every test is taken each frame, so a hit seen now is not left over for a later screen.
    const bool enter = plat::KeyHit(plat::kKeyEnter) != 0;
    const bool click = plat::MouseDown(1);
    const bool escape = plat::KeyDown(plat::kKeyEscape);
    ended = enter || click || escape;
    fps(UseFPS, 0, 1);
  }

  plat::SeedRnd(MMillisecs());
  WaitUntilEndInputsReleased();
  return 0;
}

}  // namespace cv
