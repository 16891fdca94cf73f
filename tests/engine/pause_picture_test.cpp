// The pause screen's picture, byte for byte: each frame it shows over a busy game screen must equal
// the frame its own logged draws give when replayed with the snapshot alpha blended, as it was
// drawn before it was drawn solid, and in slow-system mode, where only every second frame is shown
// (and drawn), the frames shown must equal those of the same numbers with every frame drawn. Any
// cheaper way of drawing that changes a pixel fails here. A replay repeats whatever tint and alpha
// the log holds, so it stands for the old picture only where blending the snapshot gives its own
// texels: drawn untinted at alpha 1, with every texel opaque. Those are checked apart.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "support/harness.h"

namespace cv {
namespace {

using plat::DrawKind;
using plat::DrawRecord;
using test::GameFolder;
using test::Harness;

constexpr int kEscape = 27;

struct DisplaySize {
  int width, height;
};

// Draws the logged calls again, each in its own logged state, with the one image given alpha blended.
void Replay(const std::vector<DrawRecord>& log, int alpha_image) {
  for (const DrawRecord& r : log) {
    plat::SetScale(r.sx, r.sy);
    plat::SetRotation(r.rotation);
    plat::SetColor(r.r, r.g, r.b);
    plat::SetAlpha(r.alpha);
    const bool alpha = r.kind == DrawKind::Image && r.image == alpha_image;
    plat::SetBlend(alpha ? plat::BlendMode::Alpha : r.blend);
    plat::SetFont(r.font);
    switch (r.kind) {
      case DrawKind::Cls: plat::Cls(); break;
      case DrawKind::Image: plat::DrawImage(r.image, r.x, r.y, r.cell); break;
      case DrawKind::Rect: plat::DrawRect(r.x, r.y, r.w, r.h); break;
      case DrawKind::Line: plat::DrawLine(r.x, r.y, r.w, r.h); break;
      case DrawKind::Text: plat::DrawText(r.text, r.x, r.y); break;
    }
  }
}

// A game screen with hard colour edges and small text, so a turned, zoomed and filtered snapshot of
// it has every shade of its texels' mixes.
void DrawGameScreen() {
  CLS3d(1);
  ResetDraw();
  const float w = static_cast<float>(VScrw) / 16, h = static_cast<float>(VScrh) / 12;
  for (int row = 0; row < 12; ++row) {
    for (int col = 0; col < 16; ++col) {
      SetCol(static_cast<float>(col * 16), static_cast<float>(row * 21), static_cast<float>(col * row * 7 % 256), 1);
      plat::DrawRect(static_cast<float>(col) * w, static_cast<float>(row) * h, w, h);
    }
  }
  SetCol(255, 255, 255, 1);
  plat::SetFont(Font[1]);
  for (int line = 0; line < 10; ++line) Text(40, 60 + 80 * line, "Score 0012345  Level 3  Lives 2", 0, 0);
}

// The first byte at which two frames differ, or -1.
long FirstDifference(const plat::RgbaImage& a, const plat::RgbaImage& b) {
  if (a.pixels.size() != b.pixels.size()) return 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) return static_cast<long>(i);
  }
  return -1;
}

// The image drawn unturned at its handle in the canvas's middle, a texel a pixel, untinted and alpha
// blended over the whole frame, cleared black or painted white first; read back as pixels.
plat::RgbaImage DrawnOver(int image, bool white) {
  plat::SetRotation(0);
  plat::SetColor(255, 255, 255);
  plat::SetAlpha(1);
  plat::SetBlend(plat::BlendMode::Solid);
  plat::Cls();
  if (white) {
    plat::SetScale(1, 1);
    plat::DrawRect(0, 0, static_cast<float>(VScrw), static_cast<float>(VScrh));
  }
  plat::SetScale(static_cast<float>(VScrw) / static_cast<float>(MyScrw),
                 static_cast<float>(VScrh) / static_cast<float>(MyScrh));
  plat::SetBlend(plat::BlendMode::Alpha);
  plat::DrawImage(image, static_cast<float>(VScrw / 2), static_cast<float>(VScrh / 2), 0);
  return plat::ReadFramePixels();
}

// Blending gives the snapshot's own texels only where each is opaque: over black and over white it
// must then draw the same frame.
void ExpectOpaqueTexels(int image) {
  const plat::RgbaImage over_black = DrawnOver(image, false);
  const plat::RgbaImage over_white = DrawnOver(image, true);
  const long at = FirstDifference(over_black, over_white);
  EXPECT_EQ(at, -1) << "the snapshot shows what lies under it at pixel (" << at / 4 % over_black.width << ", "
                    << at / 4 / over_black.width << "): a texel is not opaque";
}

class PausePictureTest : public ::testing::TestWithParam<DisplaySize> {
 protected:
  void SetUp() override {
    plat::SetDisplayModesForTesting({{GetParam().width, GetParam().height, 32, 60}});
    GameFolder::WriteFile(folder_.files() + "Setup.ini",
                          "[Graphics]\r\nFullscreen = False\r\nGFX Engine = OpenGL\r\nWidth=" +
                              std::to_string(GetParam().width) + "\r\nHeight=" + std::to_string(GetParam().height) +
                              "\r\n");
    StartUp();
    InGame = 1;
    plat::FlushKeys();
  }
  void TearDown() override { plat::SetDisplayModesForTesting({}); }
  std::map<long, plat::RgbaImage> ShownFrames(const std::set<long>& wanted);

  Harness harness_;
  GameFolder folder_;
};

// Runs the pause over the game screen until its frame number last is shown, checking every shown
// frame against its replay; returns the shown frames of the numbers wanted, by number.
std::map<long, plat::RgbaImage> PausePictureTest::ShownFrames(const std::set<long>& wanted) {
  std::map<long, plat::RgbaImage> frames;
  long number = 0;
  plat::InjectKey(kEscape, true);
  plat::SetSleepHook([](int) { plat::InjectKey(kEscape, false); });
  harness_.OnFrame([&](long) {
    if (InGame != 2) return;
    const std::vector<DrawRecord> log = plat::FrameDrawLog();
    const DrawRecord* snapshot = nullptr;
    int snapshots = 0;
    for (const DrawRecord& r : log) {
      if (r.kind == DrawKind::Image && r.w == static_cast<float>(MyScrw) && r.h == static_cast<float>(MyScrh)) {
        snapshot = &r;
        ++snapshots;
      }
    }
    ASSERT_EQ(snapshots, 1) << "after frame " << number;
    number = std::lround(snapshot->rotation / 0.1f);  // the snapshot turns a tenth of a degree a frame
    plat::InjectKey(kEscape, number >= *wanted.rbegin());
    if (wanted.count(number) == 0) return;
    // Exactly: at an alpha under 1 blending mixes in the screen under the snapshot, and a tint
    // changes its texels.
    EXPECT_EQ(snapshot->alpha, 1.0f) << "frame " << number;
    EXPECT_EQ(std::make_tuple(snapshot->r, snapshot->g, snapshot->b), std::make_tuple(255, 255, 255))
        << "frame " << number << " tints the snapshot";
    const plat::RgbaImage drawn = plat::ReadFramePixels();
    std::set<uint32_t> colours;
    for (int y = 0; y < drawn.height; y += 7) {
      for (int x = 0; x < drawn.width; x += 7) colours.insert(plat::ReadPixel(drawn, x, y));
    }
    EXPECT_GT(colours.size(), 200u) << "frame " << number << " shows too little of the game screen to compare";
    Replay(log, snapshot->image);
    const long at = FirstDifference(drawn, plat::ReadFramePixels());
    EXPECT_EQ(at, -1) << "frame " << number << " differs from its replay first at pixel (" << at / 4 % drawn.width
                      << ", " << at / 4 / drawn.width << ")";
    frames[number] = drawn;
    if (number == *wanted.begin()) ExpectOpaqueTexels(snapshot->image);
  });
  DrawGameScreen();
  fps(60, 1, 0);
  harness_.OnFrame(nullptr);
  plat::SetSleepHook(nullptr);
  return frames;
}

TEST_P(PausePictureTest, ShownFramesEqualTheSnapshotAlphaBlendedInEitherDrawingMode) {
  ASSERT_EQ(MyScrw, GetParam().width);
  // Odd numbers: in slow-system mode the pause shows its first frame and every second one after.
  const std::set<long> wanted = {1, 3, 37, 151};
  const std::map<long, plat::RgbaImage> every = ShownFrames(wanted);
  ASSERT_EQ(every.size(), wanted.size());

  Options[OptESS] = 1;
  SkipDraw = 0;  // the game's frame that opens the pause is drawn
  const std::map<long, plat::RgbaImage> halves = ShownFrames(wanted);
  ASSERT_EQ(halves.size(), wanted.size());
  for (const long number : wanted) {
    const long at = FirstDifference(every.at(number), halves.at(number));
    EXPECT_EQ(at, -1) << "frame " << number << " differs in slow-system mode first at pixel ("
                      << at / 4 % GetParam().width << ", " << at / 4 / GetParam().width << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PausePictureTest, ::testing::Values(DisplaySize{800, 600}, DisplaySize{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace cv
