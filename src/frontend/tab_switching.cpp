// Tab switching: the digit keys 1 to 3, F1 to F3, or mouse button 1 held over a tab's strip at the
// top of the panel. ClickLock makes a press switch once, however long it is held.
#include <array>

#include "audio/sound_effects.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "online/online_state.h"
#include "platform/input.h"

namespace cv {

namespace {

struct TabInput {
  int tab;
  int digit_key;
  int function_key;
  float strip_factor;
};

constexpr std::array<TabInput, 3> kTabInputs = {{{TabHiscore, 49, 112, 0.0f},
                                                  {TabOnline, 50, 113, 0.33f},
                                                  {TabAbout, 51, 114, 0.66f}}};
constexpr float kStripWidthFactor = 0.3f;

bool TabChosen(const TabInput& input) {
  bool wanted = plat::KeyDown(input.digit_key) || plat::KeyDown(input.function_key);
  if (!wanted) {
    const int strip_x = static_cast<int>(static_cast<float>(PanelX) +
                                         static_cast<float>(PanelWidth) * input.strip_factor);
    const int strip_w = static_cast<int>(static_cast<float>(PanelWidth) * kStripWidthFactor);
    wanted = Mousein(strip_x, 5, strip_w, 50) == 1 && plat::MouseDown(1);
  }
  return wanted && ClickLock == 0;
}

}  // namespace

void TabSwitching() {
  if (intextedit != 0) return;
  for (const TabInput& input : kTabInputs) {
    if (input.tab == TabOnline && IsOnline != 1) continue;
    if (!TabChosen(input)) continue;
    FrontTab = input.tab;
    PlaySFX(98, 2.0f, 1.0f, 0.0f);
    ClickLock = 1;
  }
}

}  // namespace cv
