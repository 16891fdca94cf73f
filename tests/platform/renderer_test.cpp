// The drawing layer itself, checked on the pixels it produces: the virtual canvas, cells and handles,
// masking, the four blend modes, rotation, text, grabs, and the batcher's limits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/display.h"
#include "platform/draw.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

struct Rgb {
  int r, g, b;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Init();
    ASSERT_TRUE(OpenDisplay(200, 100, 0, 60));
    // A canvas twice the window's size: every canvas unit is half a pixel.
    SetVirtualResolution(400, 200);
    SetScale(1, 1);
    SetRotation(0);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlend(BlendMode::Alpha);
    SetAutoMidHandle(false);
    // A frame of its own: counts of draws must not carry over from the test before.
    Present(false);
    Cls();
  }

  // A 2-cell sheet of 8 by 8: cell 0 red with a pure black centre, cell 1 green.
  int MakeSheet(int flags) {
    RgbaImage pixels;
    pixels.width = 16;
    pixels.height = 8;
    pixels.pixels.assign(16 * 8 * 4, 255);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = &pixels.pixels[static_cast<size_t>((y * 16 + x) * 4)];
        const bool centre = x >= 2 && x < 6 && y >= 2 && y < 6;
        p[0] = x < 8 && !centre ? 255 : 0;
        p[1] = x >= 8 ? 255 : 0;
        p[2] = 0;
      }
    }
    return CreateImageFromPixels(pixels, 8, 8, 2, flags);
  }

  Rgb Pixel(int x, int y) {
    const RgbaImage map = GrabPixmap(x, y, 1, 1);
    const uint32_t argb = ReadPixel(map, 0, 0);
    return {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255), static_cast<int>(argb & 255)};
  }
};

TEST_F(RendererTest, RectanglesLandOnTheStretchedCanvas) {
  SetColor(0, 0, 255);
  DrawRect(100, 50, 200, 100);  // pixels 50..150 by 25..75
  EXPECT_EQ(Pixel(100, 50).b, 255);
  EXPECT_EQ(Pixel(51, 26).b, 255);
  EXPECT_EQ(Pixel(48, 50).b, 0);
  EXPECT_EQ(Pixel(100, 77).b, 0);
}

TEST_F(RendererTest, CellsHandlesAndMask) {
  const int sheet = MakeSheet(kImageMasked);
  SetScale(4, 4);  // 8 units -> 32 units -> 16 pixels
  DrawImage(sheet, 0, 0, 0);
  DrawImage(sheet, 100, 0, 1);
  EXPECT_EQ(Pixel(1, 1).r, 255);
  EXPECT_EQ(Pixel(8, 8).r, 0);   // the masked centre lets the black background through
  EXPECT_EQ(Pixel(51, 1).g, 255);
  EXPECT_EQ(ImageWidth(sheet), 8);

  // With the automatic mid handle a cell is centred on its point.
  SetAutoMidHandle(true);
  const int centred = MakeSheet(0);
  Cls();
  DrawImage(centred, 200, 100, 1);
  EXPECT_EQ(Pixel(100, 50).g, 255);
  EXPECT_EQ(Pixel(93, 43).g, 255);  // still at scale 4: 16 pixels across
  EXPECT_EQ(Pixel(89, 50).g, 0);
  // Unknown handles and cells draw nothing.
  Cls();
  DrawImage(centred, 200, 100, 2);
  DrawImage(9999, 200, 100, 0);
  DrawImage(0, 200, 100, 0);
  EXPECT_EQ(Pixel(100, 50).g, 0);
  FreeImage(centred);
  DrawImage(centred, 200, 100, 1);
  EXPECT_EQ(Pixel(100, 50).g, 0);
}

TEST_F(RendererTest, BlendModes) {
  SetColor(100, 100, 100);
  DrawRect(0, 0, 400, 200);
  struct Case {
    BlendMode mode;
    float alpha;
    int expected;  // green channel over grey 100 with a source of 200
  } cases[] = {{BlendMode::Solid, 0.25f, 200}, {BlendMode::Alpha, 0.5f, 150}, {BlendMode::Shade, 0.1f, 78},
               {BlendMode::Light, 0.5f, 200}};
  int x = 0;
  for (const Case& c : cases) {
    SetBlend(c.mode);
    SetAlpha(c.alpha);
    SetColor(200, 200, 200);
    DrawRect(static_cast<float>(x), 0, 40, 40);
    EXPECT_NEAR(Pixel(x / 2 + 5, 5).g, c.expected, 2) << static_cast<int>(c.mode);
    x += 100;
  }
}

TEST_F(RendererTest, InvisibleDrawsAreStillMade) {
  SetAlpha(0);
  SetColor(0, 0, 0);
  const int sheet = MakeSheet(0);
  for (int i = 0; i < 100; ++i) DrawImage(sheet, 10, 10, 0);
  SubmitDraws();
  EXPECT_EQ(FrameDrawStats().quads, 100);
}

TEST_F(RendererTest, RotationTurnsClockwiseAboutTheCorner) {
  SetColor(255, 0, 0);
  SetRotation(90);
  DrawRect(200, 20, 100, 20);  // turned down: covers x 180..200, y 20..120 in units
  EXPECT_EQ(Pixel(95, 30).r, 255);
  EXPECT_EQ(Pixel(120, 15).r, 0);
}

TEST_F(RendererTest, TextDrawsAndMeasures) {
  const int font = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32, kFontSmooth);
  ASSERT_NE(font, 0);
  SetFont(font);
  const int wide = TextWidth("MMMM");
  EXPECT_GT(wide, TextWidth("iiii"));
  EXPECT_EQ(TextWidth(""), 0);
  EXPECT_GE(TextHeight(), 32);
  SetScale(3, 3);
  EXPECT_EQ(TextWidth("MMMM"), wide);  // measured at scale 1
  SetScale(1, 1);
  DrawText("MMMM", 0, 0);
  int lit = 0;
  const RgbaImage map = GrabPixmap(0, 0, wide / 2, TextHeight() / 2);
  for (size_t i = 0; i < map.pixels.size(); i += 4) lit += map.pixels[i] > 128;
  EXPECT_GT(lit, 40);
  // The built-in font stands in for handle 0 and for a file that failed to load.
  EXPECT_EQ(LoadFont("/nonexistent.ttf", 12, 0), 0);
  SetFont(0);
  EXPECT_GT(TextWidth("abc"), 0);
  FreeFont(font);
}

TEST_F(RendererTest, ManyGlyphsSpillIntoMoreAtlasPages) {
  const int font = LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 200, kFontSmooth);
  ASSERT_NE(font, 0);
  SetFont(font);
  std::string all;
  for (int c = 32; c < 256; ++c) all.push_back(static_cast<char>(c));
  DrawText(all, 0, 0);
  SetColor(0, 255, 0);
  DrawText("W", 0, 0);
  int green = 0;
  const RgbaImage map = GrabPixmap(0, 0, 100, 100);
  for (size_t i = 1; i < map.pixels.size(); i += 4) green += map.pixels[i] > 200 && map.pixels[i - 1] < 60;
  EXPECT_GT(green, 100);
  FreeFont(font);
}

TEST_F(RendererTest, GrabsAndPixmaps) {
  SetColor(10, 20, 30);
  DrawRect(0, 0, 400, 200);
  const int grab = GrabImage(0, 0, 200, 100);
  EXPECT_EQ(ImageWidth(grab), 200);
  RgbaImage map = GrabPixmap(0, 0, 4, 4);
  EXPECT_EQ(ReadPixel(map, 1, 1), 0xFF0A141Eu);
  WritePixel(map, 1, 1, 0x80FF0000u);
  EXPECT_EQ(ReadPixel(map, 1, 1), 0x80FF0000u);
  EXPECT_EQ(ReadPixel(map, 9, 9), 0u);
  WritePixel(map, -1, 0, 0);
  Cls();
  SetColor(255, 255, 255);
  DrawImage(grab, 200, 100, 0);
  EXPECT_EQ(Pixel(50, 50).b, 30);
}

// A frame that repeats the one on screen is not shaded again, yet anything that reads the frame
// (a grab mid-frame, the present hook, a screenshot) still finds it fully drawn.
TEST_F(RendererTest, RepeatedFramesStillReadBackInFull) {
  const int sheet = MakeSheet(kImageMasked);
  auto frame = [&](int r, int g) {
    Cls();
    SetColor(r, g, 0);
    DrawRect(0, 0, 400, 200);
    SetColor(255, 255, 255);
    SetScale(4, 4);
    DrawImage(sheet, 0, 0, 1);
    SetScale(1, 1);
  };
  for (int i = 0; i < 3; ++i) {
    frame(200, 0);
    Present(false);
  }
  frame(200, 0);
  EXPECT_EQ(Pixel(100, 50).r, 200);  // read mid-frame, before its present
  EXPECT_EQ(Pixel(2, 2).g, 255);
  Present(false);

  std::vector<int> seen;
  SetPresentHook([&] { seen.push_back(ReadPixel(ReadFramePixels(), 100, 50) >> 16 & 255); });
  for (const int r : {200, 200, 90, 90, 200}) {
    frame(r, 0);
    Present(false);
  }
  SetPresentHook(nullptr);
  EXPECT_EQ(seen, (std::vector<int>{200, 200, 90, 90, 200}));

  // A texture freed and its name reused by another picture: the next frame is drawn in full.
  for (int i = 0; i < 2; ++i) {
    frame(10, 10);
    Present(false);
  }
  FreeImage(sheet);
  const int again = MakeSheet(0);
  Cls();
  SetColor(10, 10, 0);
  DrawRect(0, 0, 400, 200);
  SetColor(255, 255, 255);
  SetScale(4, 4);
  DrawImage(again, 0, 0, 0);
  EXPECT_EQ(Pixel(4, 4).r, 0);  // the new sheet's cell 0 has a black, unmasked centre
  EXPECT_EQ(Pixel(1, 1).r, 255);
}

// The draws of a frame that will not be presented wait: a clear drops them unshaded, and a frame
// that draws over them without a clear, or a grab, still finds them drawn.
TEST_F(RendererTest, FramesThatAreNotShownAreShadedOnlyWhenNeeded) {
  auto fill = [](int r, int g, float w) {
    SetColor(r, g, 0);
    DrawRect(0, 0, w, 200);
  };
  Present(false);
  SetFrameShown(false);
  Cls();
  fill(200, 0, 400);
  SubmitDraws();
  EXPECT_EQ(FrameDrawStats().sent, 0);
  SetFrameShown(true);
  Cls();
  fill(0, 200, 400);
  Present(false);
  EXPECT_EQ(LastFrameDrawStats().sent, 2) << "the skipped frame was shaded";
  EXPECT_EQ(Pixel(100, 50).g, 200);

  // Without a clear the skipped frame lies under the next one.
  SetFrameShown(false);
  fill(200, 0, 400);
  SubmitDraws();
  SetFrameShown(true);
  fill(0, 200, 200);
  EXPECT_EQ(Pixel(50, 50).g, 200);
  EXPECT_EQ(Pixel(150, 50).r, 200);
  Present(false);

  SetFrameShown(false);
  Cls();
  fill(0, 0, 400);
  EXPECT_EQ(Pixel(150, 50).r, 0) << "a grab reads the frame drawn so far";
  SetFrameShown(true);
}

TEST_F(RendererTest, BatchesSplitOnlyWhenTheyMust) {
  const int sheet = MakeSheet(0);
  Present(false);
  for (int i = 0; i < 40000; ++i) DrawImage(sheet, static_cast<float>(i % 400), 10, i % 2);
  SetBlend(BlendMode::Light);
  DrawImage(sheet, 0, 0, 0);
  Present(false);
  const DrawStats stats = LastFrameDrawStats();
  EXPECT_EQ(stats.quads, 40001);
  EXPECT_EQ(stats.batches, 4);  // 16384 quads a batch, then one for the blend change
}

}  // namespace
}  // namespace cv::plat
