// The display following a window whose size the desktop changes: any change of the drawable is
// followed, of its width alone, of its height alone or of both.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/display_native.h"
#include "platform/draw.h"
#include "platform/input.h"

namespace cv::plat {
namespace {

struct SizeChange {
  const char* name;
  int width, height;
};

class DisplayFollowsTest : public ::testing::TestWithParam<SizeChange> {};

TEST_P(DisplayFollowsTest, AChangeOfEitherSideIsFollowedAtTheNextPresent) {
  ASSERT_TRUE(OpenDisplay(640, 480, 0, 0));
  SetVirtualResolution(1280, 960);
  std::vector<std::pair<int, int>> told;
  SetDisplayResizedHandler([&](int w, int h) { told.emplace_back(w, h); });
  Present(false);

  const int w = GetParam().width, h = GetParam().height;
  SDL_SetWindowSize(NativeWindow(), w, h);
  PollSystem();
  Present(false);
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{w, h}}));
  EXPECT_EQ(FrameWidth(), w);
  EXPECT_EQ(FrameHeight(), h);
  Cls();
  SetColor(255, 0, 0);
  DrawRect(1270, 950, 10, 10);  // the canvas's bottom-right corner, at the new size's corner
  const RgbaImage frame = ReadFramePixels();
  EXPECT_EQ(frame.width, w);
  EXPECT_EQ(frame.height, h);
  EXPECT_EQ(ReadPixel(frame, w - 1, h - 1), 0xFFFF0000u);
  Present(false);

  SetDisplayResizedHandler(nullptr);
  SDL_SetWindowSize(NativeWindow(), 640, 480);
  PollSystem();
  Present(false);
  EXPECT_EQ(FrameWidth(), 640);
  CloseDisplay();
}

INSTANTIATE_TEST_SUITE_P(Changes, DisplayFollowsTest,
                         ::testing::Values(SizeChange{"WidthOnly", 320, 480}, SizeChange{"HeightOnly", 640, 240},
                                           SizeChange{"Both", 320, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv::plat
