// The overlay's key-binding grid: eight buttons per player, the directions laid out like arrow
// keys and the four buttons as a coloured diamond, two blocks per column.
#include <array>

#include "engine/drawing.h"
#include "engine/startup.h"
#include "options/options_overlay.h"
#include "options/options_sections.h"

namespace cv {

namespace {

struct GridButton {
  int slot;
  int dx, dy;
  bool sets_colour;
  int r, g, b;
};

// In drawing order; a button without a colour of its own keeps the one set before it.
constexpr std::array<GridButton, 8> kBlock = {{
    {0, 50, 0, true, 80, 255, 80},      // up
    {3, 0, 50, false, 0, 0, 0},         // left
    {5, 100, 50, false, 0, 0, 0},       // right
    {8, 50, 50, false, 0, 0, 0},        // down
    {13, 190, 0, true, 255, 255, 80},   // button 4
    {12, 155, 30, true, 80, 80, 255},   // button 3
    {11, 225, 30, true, 255, 80, 80},   // button 2
    {10, 190, 60, true, 80, 255, 80},   // button 1
}};

// KeyV holds 101 entries: player 5's highest slot (93) is the last that fits.
constexpr int kMostPlayers = 5;

}  // namespace

void KeyBindingGrid() {
  int origin_x = 250;
  int origin_y = 10;
  const int players = AvailablePlayers < kMostPlayers ? AvailablePlayers : kMostPlayers;
  for (int p = 1; p <= players; ++p) {
    if (MouseInput == 0) {
      for (const GridButton& button : kBlock) {
        if (button.sets_colour) {
          SetCol(static_cast<float>(button.r), static_cast<float>(button.g),
                 static_cast<float>(button.b));
        }
        ControlButton((p - 1) * 20 + button.slot, origin_x + button.dx,
                      optin + origin_y + button.dy);
      }
    }
    origin_y += 150;
    if (p == 2) {
      origin_y = 10;
      origin_x += 400;
    }
  }
}

}  // namespace cv
