// The tab panel: the translucent column at the right of the title screen with the tab titles on
// its header strip. It also fixes the panel's geometry for the rest of the frame.
#include <array>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "frontend/front_end_state.h"
#include "online/online_state.h"
#include "platform/draw.h"

namespace cv {

namespace {

struct TabTitle {
  const char* text;
  int tab;
  float factor;
};

constexpr std::array<TabTitle, 3> kTitles = {{{"1.Hiscore", TabHiscore, 0.2f},
                                               {"2.Online", TabOnline, 0.5f},
                                               {"3.About", TabAbout, 0.8f}}};

}  // namespace

void TabPanel() {
  SetCol(0, 0, 0, 0.5f);
  // Small displays get the larger fonts, so the panel widens with them.
  PanelWidth = MyScrw < 900 ? 415 : 335;
  PanelX = VScrw - (PanelWidth + 5) + (800 - 25 * SlideIn);
  plat::DrawRect(static_cast<float>(PanelX), 5, static_cast<float>(PanelWidth),
                 static_cast<float>(VScrh - 10));
  SetCol(255, 255, 255, 0.3f);
  plat::DrawRect(static_cast<float>(PanelX), 5, static_cast<float>(PanelWidth), 35);
  UseFont(1, 2);
  for (const TabTitle& title : kTitles) {
    if (title.tab == TabOnline && IsOnline != 1) continue;
    SetCol(0, 0, 0, 1);
    if (FrontTab == title.tab) SetCol(255, 255, 255, 1);
    const int x = PanelX + static_cast<int>(static_cast<float>(PanelWidth) * title.factor);
    Text(x, 23, title.text, 1, 1);
  }
}

}  // namespace cv
