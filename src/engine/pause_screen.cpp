// Screenshots, and the pause screen that Escape opens during a game.
#include "engine/pause_screen.h"

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/game_identity.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/png_io.h"

namespace cv {

namespace {
constexpr int kEscape = 27;

void WaitForEscapeRelease() {
  while (plat::KeyDown(kEscape)) plat::Delay(1);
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
  plat::RgbaImage picture = plat::GrabPixmap(0, 0, MyScrw, MyScrh);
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
  const int saved = plat::SavePng(name, picture, 9) ? 1 : 0;
  Debug("\tSaved Screenshot " + std::to_string(saved));
  Debug("");
  plat::ChangeDir(GameFolderName());
  if (saved == 1) AddComment("Saved Screenshot", 1);
  return 0;
}

int PauseMe() {
  WaitForEscapeRelease();
  WaitForEscapeRelease();
  return 1;
}

}  // namespace cv
