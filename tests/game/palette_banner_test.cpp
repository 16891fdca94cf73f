// The palette inks with their shimmer and dimmed forms, the sweep, the channel rotation, the
// random bright ink, and the ribbon banner's geometry and fade as the drawing layer receives it.
#include <gtest/gtest.h>

#include <map>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/game_run.h"
#include "game/game_state.h"
#include "platform/draw.h"
#include "platform/random.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;
using test::Harness;

// Shared ground for the palette and banner tests. Each test gets its own harness and game folder,
// both built before SetUp runs StartUp, so the inks are loaded afresh before a test changes CPal.
class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override { StartUp(); }
  // Reads back the current drawing colour, so it must be called straight after the ink call under
  // test, before anything else sets a colour.
  static std::array<int, 3> Colour() {
    int r = 0, g = 0, b = 0;
    plat::GetColor(r, g, b);
    return {r, g, b};
  }
  Harness harness_;
  GameFolder folder_;
};

TEST_F(PaletteTest, InksAfterStartUpWithShimmerDimmingAndOutOfRangeNumbers) {
  using Member = int (*)(int, float, float, float);
  // One call of an ink function: a and b are its two shimmer amounts, want the resulting channels.
  // The rows agree on offsets of -21, -58 and +77 for a = 10: on 128 grey they give 107, 70, 205,
  // and on black the two negative sums clamp to give 0, 0, 77.
  struct Case {
    const char* name;
    Member member;
    int ink;
    float a, b;
    std::array<int, 3> want;
  } cases[] = {
      {"Ink white", Ink, 26, 0, 0, {255, 255, 255}},
      {"Ink light red", Ink, 27, 0, 0, {255, 100, 100}},
      {"Ink below range", Ink, -1, 0, 0, {128, 128, 128}},
      {"Ink above range", Ink, 28, 0, 0, {128, 128, 128}},
      {"Ink orange", Ink, 15, 0, 0, {255, 128, 0}},
      {"Ink yellow", Ink, 24, 0, 0, {255, 255, 0}},
      {"Ink blue", Ink, 2, 0, 0, {0, 0, 255}},
      {"Ink shimmer a", Ink, 13, 10, 0, {107, 70, 205}},
      {"Ink shimmer b", Ink, 13, 0, 10, {168, 144, 96}},
      {"Ink shimmer clamps", Ink, 0, 10, 0, {0, 0, 77}},
      {"Ink white is still", Ink, 26, 10, 0, {255, 255, 255}},
      {"Ink light red is still", Ink, 27, 10, 0, {255, 100, 100}},
      {"Inkc white is still", Inkc, 26, 10, 0, {76, 76, 76}},
      {"Inkc light red shimmers", Inkc, 27, 10, 0, {55, 0, 107}},
      {"Inkb white shimmers", Inkb, 26, 10, 0, {76, 67, 161}},
      {"Inkb white", Inkb, 26, 0, 0, {102, 102, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an alpha other than 1, so that the 1 read back below can only have come from the
    // ink call.
    plat::SetAlpha(0.3f);
    c.member(c.ink, c.a, c.b, 1);
    EXPECT_EQ(Colour(), c.want);
    EXPECT_FLOAT_EQ(plat::GetAlpha(), 1.0f);
  }
  plat::SetAlpha(0.3f);
  // kKeepAlpha leaves the 0.3 in force, while an alpha above 1 ends up as 1.
  Ink(6, 0, 0, kKeepAlpha);
  EXPECT_EQ(Colour(), (std::array<int, 3>{255, 0, 0}));
  EXPECT_FLOAT_EQ(plat::GetAlpha(), 0.3f);
  Ink(6, 0, 0, 1.5f);
  EXPECT_FLOAT_EQ(plat::GetAlpha(), 1.0f);
}

TEST_F(PaletteTest, SweepMovesTowardTheTargetByAtMostTheStepAndNeverPassesIt) {
  // Entry k holds a current channel and entry 200 + k its target.
  CPal[0] = 0, CPal[200] = 255;    // rising
  CPal[1] = 255, CPal[201] = 0;    // falling
  CPal[2] = 0, CPal[202] = 128;    // rising by big steps
  CPal[3] = 77, CPal[203] = 77;    // at its target
  SweepInk(1);
  EXPECT_EQ(CPal[0], 1);
  EXPECT_EQ(CPal[1], 254);
  EXPECT_EQ(CPal[2], 1);
  EXPECT_EQ(CPal[3], 77);
  // The longest way is 255 steps, so 300 sweeps also show that a channel stays put once it has
  // arrived.
  for (int i = 0; i < 300; ++i) SweepInk(1);
  EXPECT_EQ(CPal[0], 255);
  EXPECT_EQ(CPal[1], 0);
  CPal[2] = 0;
  // From 0 toward 128 by 100: first 100, then 128 and not 200, as the last step is cut to the
  // distance left.
  SweepInk(100);
  EXPECT_EQ(CPal[2], 100);
  SweepInk(100);
  EXPECT_EQ(CPal[2], 128);
  CPal[2] = 5;
  // A zero or negative step moves nothing, not even away from the target.
  SweepInk(0);
  SweepInk(-5);
  EXPECT_EQ(CPal[2], 5);
}

TEST_F(PaletteTest, RotatedTargetsLeaveTheCurrentColoursAlone) {
  const auto before = CPal;
  inkRND();
  // 28 inks of three channels fill entries 0 to 83; their targets fill 200 to 283.
  for (size_t k = 0; k < 84; ++k) EXPECT_EQ(CPal[k], before[k]) << k;
  // Ink 6, red, gets blue as its target; every other ink its channels turned the same way.
  EXPECT_EQ(CPal[218], 0);
  EXPECT_EQ(CPal[219], 0);
  EXPECT_EQ(CPal[220], 255);
  // Each target channel takes the ink's next current channel, red from green, green from blue,
  // blue from red. Ink 27 is left out of the loop because it keeps its own 255, 100, 100.
  for (size_t n = 0; n <= 26; ++n) {
    EXPECT_EQ(CPal[200 + 3 * n], before[3 * n + 1]);
    EXPECT_EQ(CPal[201 + 3 * n], before[3 * n + 2]);
    EXPECT_EQ(CPal[202 + 3 * n], before[3 * n]);
  }
  EXPECT_EQ(CPal[281], 255);
  EXPECT_EQ(CPal[282], 100);
  EXPECT_EQ(CPal[283], 100);
  for (size_t k = 84; k < 200; ++k) EXPECT_EQ(CPal[k], 0);
  InkCPC();
}

TEST_F(PaletteTest, LightColGivesOnlyItsThirteenBrightInksEvenly) {
  plat::SeedRnd(321);
  std::map<int, int> seen;
  // 13 inks over 13000 draws should come up about 1000 times each, so the bounds of 800 and 1200
  // leave wide room for chance.
  for (int i = 0; i < 13000; ++i) ++seen[LightCol()];
  // Checked before the loop, because seen[ink] would add a missing ink. With 13 keys here and 13
  // listed inks all found, no other ink can have been drawn.
  ASSERT_EQ(seen.size(), 13u);
  for (int ink : {5, 6, 7, 8, 11, 14, 16, 15, 18, 20, 23, 24, 26}) {
    EXPECT_GT(seen[ink], 800) << ink;
    EXPECT_LT(seen[ink], 1200) << ink;
  }
}

// The frame's rectangles in drawing order; for a banner that is the band, the upper stripe, then
// the lower stripe.
std::vector<plat::DrawRecord> Rects() {
  std::vector<plat::DrawRecord> out;
  for (const auto& r : plat::FrameDrawLog())
    if (r.kind == plat::DrawKind::Rect) out.push_back(r);
  return out;
}

TEST_F(PaletteTest, BannerAtRestSpansTheCanvasWithStripesOnTheBandsEdges) {
  CLS3d(1);
  ResetDraw();
  UseFont(1, 5);
  const float x = static_cast<float>(VScrw / 2);
  Twibbon(x, 540, "Game Over", 0, 2, 24, 15, 0, 0.75f);
  const auto rects = Rects();
  ASSERT_EQ(rects.size(), 3u);
  // The band is two canvases wide and centred on x. At 64 high around 540 it covers 508 to 572;
  // the upper stripe sits just above it at 502, the lower one on its last six rows from 566.
  EXPECT_FLOAT_EQ(rects[0].x, x - VScrw);
  EXPECT_FLOAT_EQ(rects[0].w, 2.0f * VScrw);
  EXPECT_FLOAT_EQ(rects[0].y, 508);
  EXPECT_FLOAT_EQ(rects[0].h, 64);
  EXPECT_EQ((std::array<int, 3>{rects[0].r, rects[0].g, rects[0].b}),
            (std::array<int, 3>{255, 255, 0}));
  EXPECT_FLOAT_EQ(rects[0].alpha, 0.75f);
  EXPECT_FLOAT_EQ(rects[1].y, 502);
  EXPECT_FLOAT_EQ(rects[1].h, 6);
  EXPECT_FLOAT_EQ(rects[2].y, 566);
  EXPECT_EQ((std::array<int, 3>{rects[1].r, rects[1].g, rects[1].b}),
            (std::array<int, 3>{255, 128, 0}));
  const plat::DrawRecord* text = test::FindText(plat::FrameDrawLog(), "Game Over");
  ASSERT_NE(text, nullptr);
  // The sum is 0 only when all three channels are, which is black.
  EXPECT_EQ(text->r + text->g + text->b, 0);
  EXPECT_FLOAT_EQ(text->alpha, 0.75f);
  EXPECT_NEAR(text->x + text->w / 2, x, 1);
  EXPECT_NEAR(text->y + text->h / 2, 540, 1);
}

TEST_F(PaletteTest, BannerSlidesApartAndFadesWhileTheTextKeepsItsAlpha) {
  // The band's alpha falls by a sixteenth for each unit of slide in either direction: 8 gives 0.5,
  // and from 16 on it stays at 0.
  struct Case {
    float slide;
    float band_alpha;
  } cases[] = {{-8, 0.5f}, {8, 0.5f}, {-16, 0}, {-43, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slide);
    CLS3d(1);
    ResetDraw();
    Twibbon(640, 540, "Target Reached", c.slide, 2, 24, 15, 0, 1);
    const auto rects = Rects();
    ASSERT_GE(rects.size(), 3u);
    // Counted from the end, so that rectangles logged earlier do not matter.
    const auto& band = rects[rects.size() - 3];
    const auto& upper = rects[rects.size() - 2];
    const auto& lower = rects[rects.size() - 1];
    // Band and stripes move opposite ways, 94 units per unit of slide. At -8 the band's left edge
    // is 640 - 752 - 1280 = -1392 and the stripes' is 112.
    EXPECT_FLOAT_EQ(band.x, static_cast<float>(static_cast<int>(640 + 94 * c.slide) - VScrw));
    EXPECT_FLOAT_EQ(upper.x, static_cast<float>(static_cast<int>(640 - 94 * c.slide) - VScrw));
    // A positive slide spreads the stripes and a negative one draws them together: 470 and 598 at
    // 8, both 534 at -8.
    EXPECT_FLOAT_EQ(upper.y, 540 - 38 - 4 * c.slide);
    EXPECT_FLOAT_EQ(lower.y, 540 + 26 + 4 * c.slide);
    EXPECT_NEAR(band.alpha, c.band_alpha, 1e-5);
    EXPECT_NEAR(upper.alpha, c.band_alpha, 1e-5);
    // No break in the loop, so the last match wins, the text that belongs to the last three
    // rectangles.
    const plat::DrawRecord* text = nullptr;
    for (const auto& r : plat::FrameDrawLog())
      if (r.kind == plat::DrawKind::Text && r.text == "Target Reached") text = &r;
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->alpha, 1);
    EXPECT_NEAR(text->x + text->w / 2, 640 - 64 * c.slide, 1);
  }
}

}  // namespace
}  // namespace cv
