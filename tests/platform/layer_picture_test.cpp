// The drawing layer's whole picture against a reference frame: a fixed scene of every blend mode,
// masked and filtered images (small and scaled up large, as the title screen's background draws
// them), rotation, scale, rectangles, lines and text, compared pixel by pixel within a small
// tolerance. Everything the scene draws is made here (the images) or built into the layer (the
// font), so shipped assets can change without touching it.
//
// KU_WRITE_LAYER_REFERENCE=<file.png> writes the frame instead of comparing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/draw.h"
#include "platform/png_io.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

constexpr int kWidth = 640, kHeight = 480;

uint8_t* At(RgbaImage& image, int x, int y) {
  return &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
}

RgbaImage Blank(int width, int height) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  return image;
}

// Four 64 by 64 cells like the title screen's picture: shapes on pure black, which masking makes
// transparent, with wide empty stretches and shapes that touch the cell edges.
RgbaImage BackgroundSheet() {
  RgbaImage sheet = Blank(256, 64);
  for (int cell = 0; cell < 4; ++cell) {
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = At(sheet, cell * 64 + x, y);
        p[3] = 255;
        const float dx = static_cast<float>(x) - 20.0f - 8.0f * static_cast<float>(cell);
        const float dy = static_cast<float>(y) - 40.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        const bool ring = d > 9.0f + static_cast<float>(cell) && d < 15.0f + static_cast<float>(cell);
        const bool bar = y >= 4 + cell * 3 && y < 9 + cell * 3 && x >= 30;
        const bool edge = x == 0 && y < 20;
        const bool speck = (x * 7 + y * 13 + cell) % 97 == 0;
        if (ring || bar || edge || speck) {
          p[0] = static_cast<uint8_t>(60 + x * 3);
          p[1] = static_cast<uint8_t>(40 + y * 3);
          p[2] = static_cast<uint8_t>(90 + cell * 50);
        }
      }
    }
  }
  return sheet;
}

// Four 16 by 16 cells of soft discs with an alpha channel of their own, and a masked-style cell.
RgbaImage SpriteSheet() {
  RgbaImage sheet = Blank(64, 16);
  for (int cell = 0; cell < 4; ++cell) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t* p = At(sheet, cell * 16 + x, y);
        const float dx = static_cast<float>(x) + 0.5f - 8.0f, dy = static_cast<float>(y) + 0.5f - 8.0f;
        const float cover = std::clamp(7.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        p[0] = static_cast<uint8_t>(90 + cell * 40);
        p[1] = static_cast<uint8_t>(100 + x * 9);
        p[2] = static_cast<uint8_t>(120 + y * 8);
        p[3] = cell == 3 ? 255 : static_cast<uint8_t>(std::lround(cover * 255.0f));
        if (cell == 3 && (x + y) % 5 < 2) p[0] = p[1] = p[2] = 0;
      }
    }
  }
  return sheet;
}

void Reset() {
  SetScale(1, 1);
  SetRotation(0);
  SetColor(255, 255, 255);
  SetAlpha(1);
  SetBlend(BlendMode::Alpha);
}

// The striped background of the engine: 45-degree bands, each a step brighter than the last.
void Gradient() {
  Reset();
  SetRotation(-45);
  float f = 25;
  for (int k = 0; 10 * k <= kHeight; ++k) {
    f += 1;
    SetColor(static_cast<int>(f * 0.2f), 0, static_cast<int>(f));
    DrawRect(-100, static_cast<float>(30 * k), kWidth + 1800, 30);
  }
  Reset();
}

// The title screen's three layers: a hard-edged copy, then a smooth one at 40% over it.
void Background(int smooth, int hard) {
  const struct {
    float x, y;
    int cell;
    float scale;
  } pairs[] = {{-470, -500, 0, 24}, {-300, -900, 2, 24}, {-720, -300, 1, 24}, {380, 250, 3, 3}};
  for (const auto& pair : pairs) {
    SetScale(pair.scale, pair.scale);
    const float half = 32 * pair.scale;
    SetAlpha(1);
    DrawImage(hard, pair.x + half, pair.y + half, pair.cell);
    SetAlpha(0.4f);
    DrawImage(smooth, pair.x + half, pair.y + half, pair.cell);
  }
  Reset();
  // Turned and scaled large cells take another path through the layer.
  SetRotation(30);
  SetScale(2.5f, 2);
  DrawImage(smooth, 470, 120, 1);
  SetRotation(-70);
  SetScale(1.5f, 1.5f);
  SetColor(255, 180, 120);
  DrawImage(hard, 560, 380, 2);
  Reset();
}

void Sprites(int sprites, int masked) {
  const BlendMode modes[] = {BlendMode::Solid, BlendMode::Alpha, BlendMode::Shade, BlendMode::Light};
  for (int m = 0; m < 4; ++m) {
    SetBlend(modes[m]);
    for (int i = 0; i < 8; ++i) {
      const float x = 40.0f + 75.0f * static_cast<float>(m) + static_cast<float>(i % 4) * 16.0f;
      const float y = 40.0f + static_cast<float>(i / 4) * 30.0f + static_cast<float>(i) * 1.5f;
      const float scale = i < 2 ? 0.5f + static_cast<float>(i) * 0.3f : 1.0f + static_cast<float>(i) * 0.35f;
      SetScale(scale, scale);
      SetRotation(static_cast<float>(i * 37 + m * 11));
      SetColor(255 - i * 20, 150 + i * 10, 100 + m * 40);
      SetAlpha(0.3f + 0.1f * static_cast<float>(i));
      DrawImage(i % 2 ? masked : sprites, x, y, (i + m) % 4);
    }
  }
  Reset();
}

void Shapes() {
  const BlendMode modes[] = {BlendMode::Solid, BlendMode::Alpha, BlendMode::Shade, BlendMode::Light};
  for (int m = 0; m < 4; ++m) {
    SetBlend(modes[m]);
    SetColor(200, 90 + m * 30, 40 * m);
    SetAlpha(0.6f);
    DrawRect(20.0f + 150.0f * static_cast<float>(m), 150, 60, 25);
    SetRotation(20);
    DrawRect(90.0f + 150.0f * static_cast<float>(m), 140, 40, 20);
    SetRotation(0);
    DrawLine(20.0f + 150.0f * static_cast<float>(m), 190, 120.0f + 150.0f * static_cast<float>(m), 215);
  }
  Reset();
}

void Texts() {
  SetFont(0);
  SetColor(255, 255, 200);
  DrawText("Kestrow Up 0123456789 -- the quick brown fox", 20, 240);
  SetAlpha(0.5f);
  SetColor(120, 255, 160);
  DrawText("at half alpha, scale 1", 20, 262);
  SetAlpha(1);
  SetScale(0.5f, 0.5f);
  DrawText("small text through the mipmap chain, scale one half", 20, 290);
  SetScale(2, 2);
  SetColor(255, 120, 90);
  DrawText("Large 2x", 20, 305);
  SetScale(1.5f, 1.5f);
  SetRotation(15);
  SetBlend(BlendMode::Light);
  SetColor(90, 160, 255);
  DrawText("turned and added", 300, 300);
  Reset();
}

void DrawScene(int smooth, int hard, int sprites, int masked) {
  Reset();
  Cls();
  Gradient();
  Background(smooth, hard);
  Sprites(sprites, masked);
  Shapes();
  Texts();
}

constexpr int kTolerance = 2;
// A tie's neighbour differs a little too where a filtered layer lies over it.
constexpr int kTieTolerance = 8;

// The largest channel difference between the frame's pixel (x, y) and the reference's (rx, ry).
int Difference(const RgbaImage& frame, const RgbaImage& reference, int x, int y, int rx, int ry) {
  if (rx < 0 || ry < 0 || rx >= reference.width || ry >= reference.height) return 255;
  const size_t a = (static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)) * 4;
  const size_t b = (static_cast<size_t>(ry) * static_cast<size_t>(reference.width) + static_cast<size_t>(rx)) * 4;
  int most = 0;
  for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(frame.pixels[a + c] - reference.pixels[b + c]));
  return most;
}

std::string ReferencePath() {
  const char* source = std::getenv("KU_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/platform/data/layer_scene.png";
}

TEST(LayerPicture, MatchesTheReferenceFrame) {
  Init();
  ASSERT_TRUE(OpenDisplay(kWidth, kHeight, 0, 60));
  SetVirtualResolution(kWidth, kHeight);
  SetAutoMidHandle(true);
  const RgbaImage background = BackgroundSheet();
  const int smooth = CreateImageFromPixels(background, 64, 64, 4, kImageMasked | kImageFiltered);
  const int hard = CreateImageFromPixels(background, 64, 64, 4, kImageMasked);
  const int sprites = CreateImageFromPixels(SpriteSheet(), 16, 16, 4, kImageFiltered);
  const int masked = CreateImageFromPixels(SpriteSheet(), 16, 16, 4, kImageMasked);
  ASSERT_NE(smooth * hard * sprites * masked, 0);

  DrawScene(smooth, hard, sprites, masked);
  const RgbaImage frame = ReadFramePixels();
  ASSERT_EQ(frame.width, kWidth);

  if (const char* out = std::getenv("KU_WRITE_LAYER_REFERENCE")) {
    ASSERT_TRUE(SavePng(out, frame, 9));
    GTEST_SKIP() << "reference written to " << out;
  }
  RgbaImage reference;
  ASSERT_TRUE(LoadPng(ReferencePath(), reference)) << ReferencePath();
  ASSERT_EQ(reference.width, frame.width);
  ASSERT_EQ(reference.height, frame.height);
  // A pixel centred exactly on the edge between two texels may sample either of them, and which
  // one depends on the rounding of the quad it belongs to: such a pixel may match a neighbour of
  // its place in the reference (nearly) instead. Every other pixel is within two steps.
  int worst = 0, off = 0, ties = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int here = Difference(frame, reference, x, y, x, y);
      if (here <= kTolerance) continue;
      const int tie = std::min({Difference(frame, reference, x, y, x - 1, y), Difference(frame, reference, x, y, x + 1, y),
                                Difference(frame, reference, x, y, x, y - 1), Difference(frame, reference, x, y, x, y + 1)});
      if (tie <= kTieTolerance) {
        ++ties;
        continue;
      }
      worst = std::max(worst, here);
      if (++off <= 10) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << here << " steps off";
    }
  }
  // The frame that failed is kept for a look, in a folder of its own: a fixed name in the shared
  // /tmp may be another user's file, or another clone's run at the same moment.
  std::string saved_as = "(not saved)";
  char kept[] = "/tmp/kestrow-layer-scene-XXXXXX";
  if (off > 0 && mkdtemp(kept) != nullptr) {
    saved_as = std::string(kept) + "/actual.png";
    SavePng(saved_as, frame, 1);
  }
  EXPECT_EQ(off, 0) << "worst " << worst << " steps; frame saved as " << saved_as;
  // Ties are a few edge pixels, never whole shapes moved by one.
  EXPECT_LT(ties, kWidth * kHeight / 500);
  for (const int image : {smooth, hard, sprites, masked}) FreeImage(image);
}

}  // namespace
}  // namespace cv::plat
