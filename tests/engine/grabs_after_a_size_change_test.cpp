// The screenshot and the pause screen's snapshot after the desktop changed the window's size under
// the mode opened (a mode change under full screen): both are what the screen shows, at the
// window's new size, with the canvas stretched over it as it is on screen, also where the new size
// has another shape. (SDL's offscreen driver keeps the surface it opened with, so only smaller
// sizes show here.)
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>

#include "engine/display_mode.h"
#include "engine/frame_service.h"
#include "engine/pause_screen.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display_native.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/png_io.h"
#include "platform/system.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;
using test::GameFolder;
using test::Harness;

constexpr int kEscape = 27;

struct NewSize {
  int width, height;
};

class GrabsAfterASizeChangeTest : public ::testing::TestWithParam<NewSize> {
 protected:
  void SetUp() override {
    StartUp();  // the first run's 800 by 600 window
    ASSERT_EQ(MyScrw, 800);
    SDL_SetWindowSize(plat::NativeWindow(), GetParam().width, GetParam().height);
    plat::PollSystem();
    fps(60, 1, 0);  // the present after the size event takes the new size
    ASSERT_EQ(plat::FrameWidth(), GetParam().width);
    ASSERT_EQ(plat::FrameHeight(), GetParam().height);
  }

  // The canvas's left half red and its right half blue.
  static void DrawHalves() {
    plat::SetRotation(0);
    plat::SetScale(1, 1);
    plat::SetAlpha(1);
    plat::Cls();
    plat::SetColor(255, 0, 0);
    plat::DrawRect(0, 0, static_cast<float>(VScrw / 2), static_cast<float>(VScrh));
    plat::SetColor(0, 0, 255);
    plat::DrawRect(static_cast<float>(VScrw / 2), 0, static_cast<float>(VScrw / 2), static_cast<float>(VScrh));
  }

  Harness harness_;
  GameFolder folder_;
};

TEST_P(GrabsAfterASizeChangeTest, AScreenshotIsTheScreenAtItsNewSize) {
  const int w = GetParam().width, h = GetParam().height;
  DrawHalves();
  SaveScreenshot();
  std::string path;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.files())) {
    if (entry.path().extension() == ".png") path = entry.path().string();
  }
  ASSERT_FALSE(path.empty()) << "no screenshot was saved";
  plat::RgbaImage shot;
  ASSERT_TRUE(plat::LoadPng(path, shot));
  ASSERT_EQ(shot.width, w);
  ASSERT_EQ(shot.height, h);
  // Each half where the screen shows it, up to the far corners: nothing of the old size is left.
  for (const auto& [x, y, argb] : {std::tuple{w / 4, h / 2, 0xFFFF0000u}, std::tuple{3 * w / 4, h / 2, 0xFF0000FFu},
                                   std::tuple{1, h - 2, 0xFFFF0000u}, std::tuple{w - 2, h - 2, 0xFF0000FFu},
                                   std::tuple{w - 2, 1, 0xFF0000FFu}}) {
    EXPECT_EQ(plat::ReadPixel(shot, x, y), argb) << "at (" << x << ", " << y << ")";
  }
}

TEST_P(GrabsAfterASizeChangeTest, ThePauseScreensSnapshotIsTheScreenAtItsNewSize) {
  const int w = GetParam().width, h = GetParam().height;
  InGame = 1;
  plat::FlushKeys();
  plat::InjectKey(kEscape, true);
  plat::SetSleepHook([](int) { plat::InjectKey(kEscape, false); });
  std::vector<DrawRecord> snapshots;
  harness_.OnFrame([&](long) {
    if (InGame != 2) return;
    for (const DrawRecord& r : plat::FrameDrawLog()) {
      if (r.kind == DrawKind::Image && r.w >= 200) snapshots.push_back(r);
    }
    plat::InjectKey(kEscape, true);  // continue after the first pause frame
  });
  DrawHalves();
  EXPECT_EQ(fps(60, 1, 0), 1);
  harness_.OnFrame(nullptr);
  plat::SetSleepHook(nullptr);
  ASSERT_FALSE(snapshots.empty()) << "the pause screen drew no snapshot";
  EXPECT_EQ(snapshots.front().w, static_cast<float>(w));
  EXPECT_EQ(snapshots.front().h, static_cast<float>(h));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrabsAfterASizeChangeTest,
                         ::testing::Values(NewSize{640, 480}, NewSize{640, 360}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace cv
