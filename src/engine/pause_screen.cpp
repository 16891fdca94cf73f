// Screenshots, and the pause screen that Escape opens during a game.
#include "engine/pause_screen.h"

#include <cmath>

#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/engine_test.h"
#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "platform/png_io.h"
#include "platform/random.h"

namespace cv {

namespace {
constexpr float kDegrees = 3.14159265358979f / 180.0f;

void WaitForEscapeRelease() {
  while (plat::KeyDown(plat::kKeyEscape)) plat::Delay(1);
}
}  // namespace

std::string SFW(const std::string& text) {
  static constexpr std::string_view kUnsafe = "#',`.\\/:|*?\"";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (kUnsafe.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

int SaveScreenshot() {
  Debug("");
  Debug("\tScreenshot");
  plat::ChangeDir("..");
  Debug("\tGrabbing Screenshot");
  // What the screen shows: the window's drawable, which the desktop may have resized under the
  // mode opened (MyScrw by MyScrh).
  plat::RgbaImage picture = plat::GrabPixmap(0, 0, plat::FrameWidth(), plat::FrameHeight());
  ResetDraw();
  for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;

  plat::SetFont(Font[5]);
  Text(VScrw / 2, VScrh / 2 - 30, "Saving Screenshot", 1, 1);
  plat::SetFont(Font[6]);
  Text(VScrw / 2, VScrh / 2 + 30, "Sometimes, this takes a while!", 1, 1);
  plat::Present(true);

  const std::string time = plat::CurrentTime();
  const std::string date = plat::CurrentDate();
  const std::string name = SFW(GameName1 + " " + GameName2 + " (Screenshot_" + date + "_" + time + ")") + ".png";
  Debug("\tSaving Screenshot : " + name);
  const int saved = plat::SavePng(SettingsFilePath(name), picture, 9) ? 1 : 0;
  Debug("\tSaved Screenshot " + std::to_string(saved));
  Debug("");
  plat::ChangeDir(GameFolderName());
  if (saved == 1) AddComment("Saved Screenshot", 1);
  return 0;
}

namespace {

bool AnyPlayerHolds(int slot) {
  for (int player = 1; player <= 4; ++player) {
    if (PlayKey(slot, player) == 1) return true;
  }
  return false;
}

bool UpHeld() { return AnyPlayerHolds(SlotUp) || plat::KeyDown(plat::kKeyUp); }
bool DownHeld() { return AnyPlayerHolds(SlotDown) || plat::KeyDown(plat::kKeyDown); }
bool ChooseHeld() { return AnyPlayerHolds(SlotButton1) || AnyPlayerHolds(SlotButton2) || plat::KeyDown(plat::kKeySpace); }

// Titles scattered over the snapshot: the generator restarts from a fixed seed every frame, so each
// title keeps its place and colour and only the zoom and the turn move them.
void ScatterTitles(int first, int last, float angle) {
  for (int k = first; k <= last; ++k) {
    SetRot(angle + 2.0f * static_cast<float>(k));
    const int blue = 50 * plat::Rand(1, 5);
    const int green = 50 * plat::Rand(1, 5);
    const int red = 50 * plat::Rand(1, 5);
    SetCol(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 0.4f);
    const int y = plat::Rand(0, VScrh);
    const int x = plat::Rand(0, VScrw);
    Text(x, y, GameName, 1, 1);
  }
}

// One frame of the pause screen's picture: the snapshot turned and zoomed, the titles, the menu
// box and its rows, the selected row (none while selection is 2) yellow and indented.
void DrawPauseFrame(int snapshot, float angle, float zoom_x, float zoom_y, int selection) {
  CLS3d(1);
  ResetDraw();
  Blend(BlendAlpha);
  SetSize(zoom_x, zoom_y);
  SetRot(angle);
  plat::SetFont(Font[7]);
  // The grab is opaque and drawn untinted at full alpha, so blending it gives its own texels:
  // drawn solid, the rasteriser need not read and mix the whole screen under it.
  Blend(BlendSolid);
  plat::DrawImage(snapshot, static_cast<float>(VScrw / 2), static_cast<float>(VScrh / 2), 0);
  Blend(BlendAlpha);

  plat::SeedRnd(37171650);
  ScatterTitles(1, 140, angle);

  SetRot(0);
  SetSize(1);
  SetCol(0, 0, 0, 0.5f);
  plat::DrawRect(0.1f * static_cast<float>(VScrw), 0.375f * static_cast<float>(VScrh),
                 static_cast<float>(VScrw / 6), static_cast<float>(VScrh / 4));

  plat::SetFont(Font[7]);
  const char* const rows[] = {"Continue", "Quit"};
  const int top = static_cast<int>(0.375f * static_cast<float>(VScrh)) + 60;
  for (int row = 0; row < 2; ++row) {
    const bool selected = row == selection;
    SetCol(255, 255, selected ? 0 : 255, 1);
    const int indent = selected ? 20 : 0;
    Text(static_cast<int>(0.1f * static_cast<float>(VScrw) + static_cast<float>(indent) + 10), top + 60 * row,
         rows[row], 0, 0);
  }

  SetSize(zoom_x, zoom_y);
  ScatterTitles(141, 180, angle);
}

}  // namespace

int PauseMe() {
  WaitForEscapeRelease();
  // The picture on screen, at the size it is shown (see SaveScreenshot).
  const int snapshot = plat::GrabImage(0, 0, plat::FrameWidth(), plat::FrameHeight());
  float angle = 0;
  float phase = 0;
  int selection = 0;
  int latch = 1;
  int result = 0;

  while (result == 0) {
    phase += 0.4f;
    const float zoom_x = 1.5f + 0.5f * std::sin(phase * kDegrees);
    const float zoom_y = 1.5f + 0.5f * std::sin(1.3f * phase * kDegrees);
    angle += 0.1f;

    const bool up = UpHeld();
    const bool down = DownHeld();
    const bool choose = ChooseHeld();
    if (up && latch == 0) {
      selection -= 1;
      latch = 1;
    }
    if (down && latch == 0) {
      selection += 1;
      latch = 1;
    }
    if (!up && !down && !choose) latch = 0;
    if (selection < 0) selection = 1;
    // A choice is taken on a selected row only: after Down from "Quit" no row is selected until
    // the next frame wraps the selection round to "Continue".
    if (choose && latch == 0 && selection <= 1) {
      latch = 1;
      result = selection == 0 ? 1 : 99;
    }

    // In slow-system mode the frame service shows every second frame only; a frame it will not
    // show is not drawn, while the keys, the turn and the zoom go on as in every frame.
    if (DrawGateOpen()) DrawPauseFrame(snapshot, angle, zoom_x, zoom_y, selection);
    if (selection > 1) selection = 0;

    fps(UseFPS, 1, 1);
    if (plat::KeyDown(plat::kKeyEscape)) result = selection == 1 ? 99 : 1;
  }

  plat::SeedRnd(MMillisecs());
  WaitForEscapeRelease();
  plat::FreeImage(snapshot);
  return result;
}

}  // namespace cv
