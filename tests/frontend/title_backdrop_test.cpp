// The title screen's backdrop is one sheet loaded twice: a smooth copy drawn faint over a sharp
// one. Which is which shows only in pixels: magnified, the sharp copy keeps its texels' own colours
// in flat blocks, the smooth one blends neighbours into colours the sheet does not have.
#include <set>
#include <vector>

#include "front_end_fixture.h"
#include "engine/shared_assets.h"
#include "platform/display.h"
#include "platform/png_io.h"

namespace cv::test {
namespace {

using TitleBackdropTest = FrontEndTest;

// The colours of the frame within the square of the given half side around the canvas's centre.
std::set<uint32_t> ColoursDrawn(int image, int half) {
  std::set<uint32_t> colours;
  plat::Cls();
  plat::SetColor(255, 255, 255);
  plat::SetAlpha(1);
  plat::SetBlend(plat::BlendMode::Alpha);
  plat::SetRotation(0);
  plat::SetScale(12, 12);
  const float cx = static_cast<float>(plat::VirtualWidth()) / 2;
  const float cy = static_cast<float>(plat::VirtualHeight()) / 2;
  plat::DrawImage(image, cx, cy, 0);
  plat::SetScale(1, 1);
  plat::SetPresentHook([&] {
    const plat::RgbaImage frame = plat::ReadFramePixels();
    const int x0 = frame.width / 2, y0 = frame.height / 2;
    for (int y = y0 - half; y < y0 + half; ++y) {
      for (int x = x0 - half; x < x0 + half; ++x) colours.insert(plat::ReadPixel(frame, x, y) & 0xFFFFFF);
    }
  });
  plat::Present(false);
  plat::SetPresentHook(nullptr);
  return colours;
}

TEST_F(TitleBackdropTest, TheSharpCopyKeepsTheSheetsColoursAndTheSmoothOneBlendsThem) {
  plat::RgbaImage sheet;
  ASSERT_TRUE(plat::LoadPng(folder_.game() + "menu.png", sheet));
  ASSERT_GE(sheet.width, 64);
  ASSERT_GE(sheet.height, 64);
  std::set<uint32_t> cell_colours;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) cell_colours.insert(plat::ReadPixel(sheet, x, y) & 0xFFFFFF);
  }
  cell_colours.insert(0);  // masked black shows the cleared frame, which is black too
  ASSERT_NE(menuimg, 0);
  ASSERT_NE(menuimgb, 0);
  ASSERT_NE(menuimg, menuimgb);

  // A square well inside the cell at every display the canvas is stretched onto.
  const int half = plat::DisplayHeight() / 8;
  const std::set<uint32_t> sharp = ColoursDrawn(menuimgb, half);
  const std::set<uint32_t> smooth = ColoursDrawn(menuimg, half);
  int foreign = 0;
  for (const uint32_t c : sharp) foreign += cell_colours.count(c) == 0 ? 1 : 0;
  EXPECT_EQ(foreign, 0) << "the sharp backdrop (menuimgb) draws colours its sheet does not have";
  EXPECT_GT(smooth.size(), 2 * sharp.size()) << "the smooth backdrop (menuimg) blends no more than the sharp one";
}

}  // namespace
}  // namespace cv::test
