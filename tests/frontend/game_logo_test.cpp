// The game's logo over the start prompt: at every canvas and display size, nothing opaque of the
// logo reaches down to the top of the prompt's text, once both have slid in to rest.
#include <string>
#include <vector>

#include "engine/display_mode.h"
#include "engine/settings_file.h"
#include "front_end_fixture.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "game/game_state.h"
#include "platform/display.h"
#include "platform/png_io.h"

namespace cv::test {
namespace {

using GameLogoTest = FrontEndTest;

// The row just below the lowest row of the image that has any opacity.
int OpaqueRowsEnd(const plat::RgbaImage& image) {
  for (int y = image.height; y > 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.pixels[(static_cast<size_t>(y - 1) * image.width + x) * 4 + 3] != 0) return y;
    }
  }
  return 0;
}

TEST_F(GameLogoTest, ClearsTheStartPromptAtEverySize) {
  plat::RgbaImage logo;
  ASSERT_TRUE(plat::LoadPng(folder_.game() + "logo.png", logo));
  const int art_end = OpaqueRowsEnd(logo);
  ASSERT_GT(art_end, 0);

  struct Size {
    int w, h;
  };
  // The three canvases, each at a small and a large display (the faces grow as the display shrinks).
  const std::vector<Size> sizes = {{800, 600},  {1280, 960},  {1366, 768},
                                   {1920, 1080}, {1440, 900}, {1680, 1050}};
  std::vector<plat::DisplayMode> modes;
  for (const Size& s : sizes) modes.push_back({s.w, s.h, 32, 60});
  plat::SetDisplayModesForTesting(modes);
  for (const Size& s : sizes) {
    Options[OptWidth] = s.w;
    Options[OptHeight] = s.h;
    ChangeRes();
    ASSERT_EQ(MyScrw, s.w);
    ResetLoopState();
    bool seen = false;
    Run(36, [&](long, const std::vector<plat::DrawRecord>& log) {
      if (SlideIn < 32 || seen) return;
      const plat::DrawRecord* prompt = FindText(log, "Press Start (Z) To Begin");
      const plat::DrawRecord* image = nullptr;
      for (const plat::DrawRecord& r : log) {
        if (r.kind == plat::DrawKind::Image && r.image == gamelogo) image = &r;
      }
      ASSERT_NE(prompt, nullptr);
      ASSERT_NE(image, nullptr);
      // The logo's handle is its centre.
      const float top = image->y - image->h / 2 * image->sy;
      const float art_bottom = top + static_cast<float>(art_end) * image->sy;
      EXPECT_LT(art_bottom, prompt->y) << s.w << "x" << s.h << " on " << VScrw << "x" << VScrh;
      seen = true;
    });
    EXPECT_TRUE(seen) << s.w << "x" << s.h;
  }
  plat::SetDisplayModesForTesting({});
}

}  // namespace
}  // namespace cv::test
