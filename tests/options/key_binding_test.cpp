// The key-binding grid and its buttons: what a control held over a button does to its binding,
// what the button shows, and when it lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "controls/controls.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "overlay_fixture.h"
#include "platform/input.h"

namespace cv {
namespace {

using test::OverlayTest;

constexpr int kBackspace = 8, kKeyA = 65, kKeyQ = 81, kUpArrow = 38;

// Player 1's up button: its 48 by 48 square on the shown panel starts at (300, 30).
constexpr int kUpX = 300, kUpY = 30;

// Whether a text of the last frame is centred on (cx, cy), as Text with alignment 1 places it.
bool CentredOn(const std::vector<plat::DrawRecord>& texts, int cx, int cy) {
  for (const auto& t : texts) {
    if (std::abs(t.x + t.w / 2 - cx) <= 1 && std::abs(t.y + t.h / 2 - cy) <= 1) return true;
  }
  return false;
}

// The glow pass of an icon-sheet cell whose main pass has its top-left corner at (x, y).
const plat::DrawRecord* GlowAt(const std::vector<plat::DrawRecord>& log, int x, int y) {
  for (const auto& r : log) {
    if (r.kind == plat::DrawKind::Image && r.image == CommonIconsF &&
        std::abs(r.x - (x + 24.0f)) < 0.5f && std::abs(r.y - (y + 24.0f)) < 0.5f) {
      return &r;
    }
  }
  return nullptr;
}

TEST_F(OverlayTest, ControlHeldOverAButtonRebindsIt) {
  OpenPanel();
  MoveTo(kUpX + 20, kUpY + 21);
  struct Case {
    const char* what;
    std::vector<int> held;
    int expect;
  } cases[] = {{"a key binds", {kKeyA}, kKeyA},
               {"Backspace unbinds", {kBackspace}, 0},
               {"Backspace wins over higher codes", {kKeyA, kBackspace}, 0},
               {"the lower of two keys", {kKeyQ, kKeyA}, kKeyA},
               {"codes 1 to 7 change nothing", {5}, kUpArrow},
               {"Enter is bound like any key", {13}, 13},
               {"nothing held changes nothing", {}, kUpArrow}};
  for (const Case& c : cases) {
    KeyV[0] = kUpArrow;
    for (int vk : c.held) plat::InjectKey(vk, true);
    Frame();
    for (int vk : c.held) plat::InjectKey(vk, false);
    Frame();  // a press is held through the frame after it: let it pass before the next case
    EXPECT_EQ(KeyV[0], c.expect) << c.what;
    EXPECT_EQ(KeyV[3], 37) << c.what << ": the button beside it keeps its binding";
  }
}

TEST_F(OverlayTest, PointerOnTheEdgeOrASlidingPanelBindsNothing) {
  plat::InjectKey(kKeyA, true);
  // The key is held while the panel slides in under the pointer: taken only once fully shown.
  MoveTo(kUpX + 20, kUpY + 21);
  test::OverlayTest::PressKey(test::kTab);
  for (int k = 1; k <= 9; ++k) {
    Frame();
    EXPECT_EQ(KeyV[0], kUpArrow) << "frame " << k << " of the slide";
  }
  Frame();
  EXPECT_EQ(optin, 20);
  EXPECT_EQ(KeyV[0], kKeyA);

  for (auto [x, y] : {std::pair{kUpX, kUpY + 21}, std::pair{kUpX + 20, kUpY + 48}}) {
    MoveTo(x, y);
    KeyV[0] = kUpArrow;
    Frame();
    EXPECT_EQ(KeyV[0], kUpArrow) << x << "," << y;
  }
  plat::InjectKey(kKeyA, false);
}

TEST_F(OverlayTest, ButtonsShowTheirBindingAndUnboundSlots) {
  OpenPanel();
  MoveTo(700, 700);
  // Player 1 has the default keys; players 2 to 4 start unbound.
  EXPECT_TRUE(CentredOn(TextsNamed("Up"), kUpX + 24, kUpY + 24));
  EXPECT_TRUE(CentredOn(TextsNamed("Z"), 440 + 24, 90 + 24)) << "green diamond button";
  const auto unbound = TextsNamed("?!");
  EXPECT_EQ(unbound.size(), 24u);
  EXPECT_TRUE(CentredOn(unbound, 300 + 24, 180 + 24)) << "player 2 up";
  EXPECT_TRUE(CentredOn(unbound, 700 + 24, 30 + 24)) << "player 3 up";
  EXPECT_TRUE(CentredOn(unbound, 840 + 24, 240 + 24)) << "player 4 button 1";
  EXPECT_EQ(CellsDrawn(3).size(), 32u);

  // Binding player 2's up: the frame of the change still shows the old kind, "?!".
  MoveTo(kUpX + 20, 200);
  plat::InjectKey(kKeyQ, true);
  Frame();
  plat::InjectKey(kKeyQ, false);
  EXPECT_EQ(KeyV[20], kKeyQ);
  EXPECT_TRUE(CentredOn(TextsNamed("?!"), 324, 204));
  Frame();
  EXPECT_TRUE(CentredOn(TextsNamed("Q"), 324, 204));
}

TEST_F(OverlayTest, AStoredTabBindingIsKeptButShownUnbound) {
  // An old settings file may bind Tab, which the grid no longer takes and no poll reports.
  KeyV[0] = test::kTab;
  OpenPanel();
  MoveTo(700, 700);
  EXPECT_TRUE(CentredOn(TextsNamed("?!"), kUpX + 24, kUpY + 24));
  EXPECT_TRUE(TextsNamed("Tab").empty());
  EXPECT_EQ(CellsDrawn(3).size(), 32u);
  EXPECT_EQ(KeyV[0], test::kTab);
  SaveIni();
  const auto lines = test::GameFolder::ReadLines(folder_.files() + "Setup.ini");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Key=0,9"), lines.end());
  KeyV[0] = kUpArrow;
}

TEST_F(OverlayTest, ButtonLightsWhileHoveredOrItsControlIsHeld) {
  OpenPanel();
  MoveTo(700, 700);
  const auto glow = [&]() {
    const auto* g = GlowAt(Log(), kUpX, kUpY);
    return g != nullptr ? g->alpha : -1.0f;
  };
  EXPECT_EQ(glow(), 0.0f) << "unlit: the glow pass is drawn at alpha 0";
  plat::InjectKey(kUpArrow, true);
  Frame();
  EXPECT_EQ(glow(), 1.0f) << "its control held elsewhere";
  plat::InjectKey(kUpArrow, false);
  MoveTo(kUpX + 20, kUpY + 21);
  Frame();
  EXPECT_EQ(glow(), 1.0f) << "hovered";
  EXPECT_EQ(KeyV[0], kUpArrow);
}

}  // namespace
}  // namespace cv
