// Drawing helpers: alignment, state defaults and sentinels, budgets and the draw gate, the glow pass,
// and the gradient background, asserted through the draw log and the pixels of the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/settings_file.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/system.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;

// The globals the cases change, as one tuple of references, and a copy of their values.
auto Globals() {
  // A global that a new case writes must be added to this list, or its value leaks into later
  // cases. The type of saved_ follows the list by itself.
  return std::tie(GradR, GradG, GradB, AimGradR, AimGradG, AimGradB, VScrw, VScrh, Options, DrawMax, DrawCount,
                  SkipDraw);
}
template <typename... T>
std::tuple<T...> Copied(const std::tuple<T&...>& refs) {
  // The conversion on return copies each referenced value, since the result type holds plain T.
  // Keeping the tie itself would save nothing, because it would go on following the globals.
  return refs;
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the first write below, so that TearDown puts back the values from before the
    // fixture's own settings too.
    saved_ = Globals();
    plat::Init();
    ASSERT_TRUE(plat::OpenDisplay(640, 480, 0, 60));
    VScrw = 1280;
    VScrh = 960;
    plat::SetVirtualResolution(VScrw, VScrh);
    plat::EnableDrawLog(true);
    plat::SetAutoMidHandle(true);
    plat::RgbaImage pixels;
    pixels.width = 128;
    pixels.height = 64;
    pixels.pixels.assign(128 * 64 * 4, 255);
    // The 128 by 64 sheet, opaque white, splits into two cells of 64 by 64, so cells 0 and 1 are
    // valid.
    sheet_ = plat::CreateImageFromPixels(pixels, 64, 64, 2, plat::kImageMasked);
    Options.fill(0);
    DrawMax.fill(0);
    // Only layers 1 and 2, the main images and the glow pass, get a budget. A layer left at 0
    // draws no budgeted image.
    DrawMax[1] = DrawMax[2] = 100;
    DrawCount.fill(0);
    SkipDraw = 0;
    ResetDraw();
    plat::SetFont(0);
  }
  void TearDown() override {
    plat::EnableDrawLog(false);
    plat::FreeImage(sheet_);
    // What a case changed must not reach the next one: a gradient eased to black draws no
    // background for a later case that looks at the frame.
    Globals() = saved_;
  }
  // This is the live log, which grows with later draws, while Images() returns a copy that stays
  // as it was.
  const std::vector<DrawRecord>& Log() { return plat::FrameDrawLog(); }
  std::vector<DrawRecord> Images() {
    std::vector<DrawRecord> images;
    for (const auto& r : Log()) {
      if (r.kind == DrawKind::Image) images.push_back(r);
    }
    return images;
  }

  int sheet_ = 0;

 private:
  // Holds values, not references. Assigning it to the tuple from Globals() writes through to the
  // globals themselves.
  decltype(Copied(Globals())) saved_;
};

TEST_F(DrawingTest, TextAlignsByUnscaledWidthAndFontHeight) {
  const int width = plat::TextWidth("Kestrow");
  const int height = plat::TextHeight();
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  SetSize(2);
  Text(500, 300, "Kestrow", 1, 2);
  Text(500, 300, "Kestrow", 2, 1);
  // Alignment 7 is neither centred (1) nor right or bottom (2), so the text stays at the given
  // point.
  Text(500, 300, "Kestrow", 7, 7);
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0].x, 500 - width / 2);
  EXPECT_EQ(Log()[0].y, 300 - height);
  EXPECT_EQ(Log()[0].sx, 2);
  EXPECT_EQ(Log()[1].x, 500 - width);
  EXPECT_EQ(Log()[1].y, 300 - height / 2);
  EXPECT_EQ(Log()[2].x, 500);
  EXPECT_EQ(Log()[2].y, 300);
}

TEST_F(DrawingTest, StateSettersAndTheirSentinels) {
  SetSize(2);
  float sx, sy;
  plat::GetScale(sx, sy);
  EXPECT_EQ(sx, 2);
  EXPECT_EQ(sy, 2);
  SetSize(2, 3);
  plat::GetScale(sx, sy);
  EXPECT_EQ(sy, 3);

  plat::SetAlpha(0.5f);
  // Out-of-range colours clamp to 0 and 255, and 127.9 loses its fraction. Without a fourth
  // argument the alpha set above stays at 0.5.
  SetCol(300, -5, 127.9f);
  int r, g, b;
  plat::GetColor(r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 127);
  EXPECT_FLOAT_EQ(plat::GetAlpha(), 0.5f);
  SetCol(10, 20, 30, 1.5f);
  EXPECT_FLOAT_EQ(plat::GetAlpha(), 1.0f);

  Blend(BlendShade);
  // An unknown blend number leaves the mode alone, so Shade from the line before must still be
  // set.
  Blend(7);
  EXPECT_EQ(plat::GetBlend(), plat::BlendMode::Shade);

  SetRot(30);
  ResetDraw();
  EXPECT_EQ(plat::GetRotation(), 0);
  plat::GetScale(sx, sy);
  EXPECT_EQ(sx, 1);
  plat::GetColor(r, g, b);
  EXPECT_EQ(r + g + b, 765);
  EXPECT_EQ(plat::GetBlend(), plat::BlendMode::Alpha);
}

TEST_F(DrawingTest, DrawimgPlacesTheTopLeftCornerAndSpendsTheBudget) {
  SetSize(2);
  drawimg(sheet_, 100, 50, 1, LayerMain);
  // With automatic mid handles the image is placed by its centre: half of a 64 pixel cell at scale
  // 2 is 64, so 100, 50 becomes 164, 114.
  ASSERT_EQ(Images().size(), 1u);
  EXPECT_EQ(Images()[0].x, 164);
  EXPECT_EQ(Images()[0].y, 114);
  EXPECT_EQ(Images()[0].cell, 1);
  EXPECT_EQ(DrawCount[1], 1);

  // One image is already counted, so only two of the next five fit a budget of 3.
  DrawMax[1] = 3;
  for (int i = 0; i < 5; ++i) drawimg(sheet_, 0, 0, 0, LayerMain);
  EXPECT_EQ(DrawCount[1], 3);
  EXPECT_EQ(Images().size(), 3u);

  DrawMax[1] = 0;
  DrawCount[1] = 0;
  drawimg(sheet_, 0, 0, 0, LayerMain);
  EXPECT_EQ(DrawCount[1], 0);
  // A layer outside the tables draws nothing and touches nothing.
  drawimg(sheet_, 0, 0, 0, 20);
  drawimg(sheet_, 0, 0, 0, -1);
  EXPECT_EQ(Images().size(), 3u);
}

TEST_F(DrawingTest, SlowSystemGateShutsBudgetedImagesOnSkippedFrames) {
  // The gate needs both the slow-system option and a skipped frame. Clearing SkipDraw alone opens
  // it again further down.
  Options[OptESS] = 1;
  SkipDraw = 1;
  drawimg(sheet_, 0, 0, 0, LayerMain);
  GlowImg(sheet_, 0, 0, 0, 0, 1.1f, 1);
  EXPECT_TRUE(Images().empty());
  EXPECT_EQ(DrawCount[1], 0);
  EXPECT_EQ(DrawCount[2], 0);
  Text(0, 0, "still drawn");
  CLS3d(1);
  AddGradient();
  EXPECT_FALSE(Log().empty());
  SkipDraw = 0;
  drawimg(sheet_, 0, 0, 0, LayerMain);
  EXPECT_EQ(Images().size(), 1u);
}

TEST_F(DrawingTest, GlowPassIsAdditiveLargerAndBudgetedApart) {
  SetSize(2);
  plat::SetAlpha(0.8f);
  GlowImg(sheet_, 10, 20, 1, 0, 1.5f, 0.5f);
  const auto images = Images();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].blend, plat::BlendMode::Alpha);
  EXPECT_EQ(images[1].blend, plat::BlendMode::Light);
  EXPECT_EQ(images[1].image, sheet_);
  EXPECT_EQ(images[1].x, images[0].x);
  EXPECT_EQ(images[1].y, images[0].y);
  // The glow multiplies the current state: scale 2 by 1.5 gives 3, and alpha 0.8 by 0.5 gives 0.4.
  EXPECT_FLOAT_EQ(images[1].sx, 3);
  EXPECT_FLOAT_EQ(images[1].alpha, 0.4f);
  // The state comes back as it was.
  float sx, sy;
  plat::GetScale(sx, sy);
  EXPECT_EQ(sx, 2);
  EXPECT_FLOAT_EQ(plat::GetAlpha(), 0.8f);
  EXPECT_EQ(plat::GetBlend(), plat::BlendMode::Alpha);

  // With the main budget spent, only the glow half is drawn: one image on top of the earlier two,
  // and a second one counted on layer 2.
  DrawCount[1] = DrawMax[1];
  GlowImage(sheet_, 10, 20, 1, 0, 1.5f, 0);
  EXPECT_EQ(Images().size(), 3u);
  EXPECT_EQ(DrawCount[2], 2);
}

TEST_F(DrawingTest, ClsResetsLayersOneToTen) {
  // The 7 marks untouched counters: layers 0 and 11, on either side of the reset range, must keep
  // it.
  DrawCount.fill(7);
  CLS3d(0);
  EXPECT_EQ(DrawCount[0], 7);
  for (int layer = 1; layer <= 10; ++layer) EXPECT_EQ(DrawCount[static_cast<size_t>(layer)], 0);
  EXPECT_EQ(DrawCount[11], 7);
  EXPECT_TRUE(Log().empty());
  CLS3d(1);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].kind, DrawKind::Cls);
}

TEST_F(DrawingTest, GradientBandsAndColours) {
  // Weights equal to their aims keep the easing from shifting the colours during the call.
  GradR = AimGradR = 0.2f;
  GradG = AimGradG = 0;
  GradB = AimGradB = 1;
  AddGradient();
  std::vector<DrawRecord> bands;
  for (const auto& r : Log()) {
    if (r.kind == DrawKind::Rect) bands.push_back(r);
  }
  // One band for every 10 units of virtual height and one more: 960 gives 97, and 900 below gives
  // 91.
  ASSERT_EQ(bands.size(), 97u);
  EXPECT_EQ(bands[0].r, 5);
  EXPECT_EQ(bands[0].g, 0);
  EXPECT_EQ(bands[0].b, 26);
  // Red is 0.2 of the blue at full weight: 26 gives 5.2 and 122 gives 24.4, stored as 5 and 24.
  EXPECT_EQ(bands[96].r, 24);
  EXPECT_EQ(bands[96].b, 122);
  EXPECT_EQ(bands[96].y, 30 * 96);
  EXPECT_EQ(bands[0].x, -100);
  EXPECT_EQ(bands[0].w, 3080);
  EXPECT_EQ(bands[0].rotation, -45);
  EXPECT_EQ(plat::GetRotation(), 0);

  VScrh = 900;
  VScrw = 1600;
  // Switching the log on again empties it, so the 91 counts the second background alone.
  plat::EnableDrawLog(true);
  AddGradient();
  EXPECT_EQ(plat::FrameDrawLog().size(), 91u);
  EXPECT_EQ(plat::FrameDrawLog()[0].w, 3400);
}

TEST_F(DrawingTest, GradientWeightsEaseAndSnap) {
  GradB = 1;
  AimGradB = 0;
  for (int i = 0; i < 16; ++i) AddGradient();
  // Each call closes a sixteenth of the distance to the aim, leaving about 0.356 after 16 calls.
  EXPECT_NEAR(GradB, std::pow(15.0 / 16.0, 16), 1e-4);
  int calls = 16;
  // Easing alone would only creep towards 0. About 0.0050 is left after 82 calls, and the 83rd
  // sets exactly 0. The limit of 200 ends the loop if that never happens.
  while (GradB != 0 && calls < 200) {
    AddGradient();
    ++calls;
  }
  EXPECT_EQ(calls, 83);
}

TEST_F(DrawingTest, FramePixelsShowTheBackground) {
  CLS3d(1);
  AddGradient();
  // The pixels are read inside Present, through the hook. An ASSERT that fails there leaves only
  // the lambda, so the hook is still removed below.
  plat::SetPresentHook([] {
    const plat::RgbaImage frame = plat::ReadFramePixels();
    ASSERT_EQ(frame.width, 640);
    // The bottom right is the brightest band: blue well above the top left's.
    const uint32_t top_left = plat::ReadPixel(frame, 2, 2);
    const uint32_t bottom_right = plat::ReadPixel(frame, 637, 477);
    // The low byte of a pixel is blue and the next one green.
    EXPECT_GT(bottom_right & 0xFF, (top_left & 0xFF) + 50);
    EXPECT_EQ((bottom_right >> 8) & 0xFF, 0u);
  });
  plat::Present(false);
  plat::SetPresentHook(nullptr);
}

}  // namespace
}  // namespace cv
