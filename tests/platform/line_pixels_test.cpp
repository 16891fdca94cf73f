// Lines read back as pixels at display sizes smaller and larger than the canvas: a line must light
// a pixel all along itself however few pixels a canvas unit gets, and where a unit is a pixel or
// more it stays the one-unit band it always was. Lines are drawn at several sub-pixel phases, since
// whether a thin band meets a pixel centre depends on where it falls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/draw.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

struct Size {
  int display_w, display_h, canvas_w, canvas_h;
};

// The first-run window, a smaller one, one squeezed down only, and three above one pixel a unit:
// 1920 by 1080 on the wide canvas, 1.5 and 2.
const Size kSizes[] = {
    {800, 600, 1280, 960}, {512, 384, 1280, 960}, {1280, 600, 1280, 960},
    {1920, 1080, 1600, 900}, {960, 720, 640, 480}, {1280, 960, 640, 480},
};

struct Segment {
  const char* what;
  float x1, y1, x2, y2;
};

class LinePixels {
 public:
  explicit LinePixels(const Size& size) : size_(size) {
    // A window made anew at this size: the headless driver keeps the surface a window was made
    // with, whatever size it is given later.
    Shutdown();
    Init();
    opened_ = OpenDisplay(size.display_w, size.display_h, 0, 60);
    SetVirtualResolution(size.canvas_w, size.canvas_h);
    SetScale(1, 1);
    SetRotation(0);
    SetAlpha(1);
    SetBlend(BlendMode::Alpha);
    kx_ = static_cast<float>(size.display_w) / static_cast<float>(size.canvas_w);
    ky_ = static_cast<float>(size.display_h) / static_cast<float>(size.canvas_h);
  }
  bool opened() const { return opened_; }
  float kx() const { return kx_; }
  float ky() const { return ky_; }

  // Draws a frame holding this one line and counts its lit pixels by column and by row.
  void Draw(const Segment& s) {
    Present(false);
    Cls();
    SetColor(255, 255, 255);
    DrawLine(s.x1, s.y1, s.x2, s.y2);
    const RgbaImage frame = ReadFramePixels();
    columns_.assign(static_cast<size_t>(frame.width), 0);
    rows_.assign(static_cast<size_t>(frame.height), 0);
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        if ((ReadPixel(frame, x, y) & 0xffffff) == 0) continue;
        ++columns_[static_cast<size_t>(x)];
        ++rows_[static_cast<size_t>(y)];
      }
    }
  }
  int LitInColumn(int x) const { return columns_.at(static_cast<size_t>(x)); }
  int LitInRow(int y) const { return rows_.at(static_cast<size_t>(y)); }
  int LitInAll() const {
    int n = 0;
    for (const int lit : rows_) n += lit;
    return n;
  }

 private:
  Size size_;
  bool opened_ = false;
  float kx_ = 1, ky_ = 1;
  std::vector<int> columns_, rows_;
};

// Pixel centres k + 0.5 in [from, to): what a band from `from` to `to` lights across itself.
int CentresIn(double from, double to) {
  return static_cast<int>(std::ceil(to - 0.5) - std::ceil(from - 0.5));
}

std::string Name(const Size& size) {
  return std::to_string(size.display_w) + "x" + std::to_string(size.display_h) + " over " +
         std::to_string(size.canvas_w) + "x" + std::to_string(size.canvas_h);
}

// Pixel columns (or rows) whose centres lie at least a pixel inside the segment's ends: the ends
// themselves are cut across the line and may leave a column unlit on either side.
std::vector<int> Inside(float from, float to) {
  std::vector<int> cells;
  const float low = std::min(from, to) + 1, high = std::max(from, to) - 1;
  for (int c = static_cast<int>(std::floor(low)); c <= static_cast<int>(std::ceil(high)); ++c) {
    const float centre = static_cast<float>(c) + 0.5f;
    if (centre >= low && centre <= high) cells.push_back(c);
  }
  return cells;
}

TEST(LinePixelsTest, EveryLineLightsAPixelAllAlongItselfAtAnyScale) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(Name(size));
    LinePixels frame(size);
    ASSERT_TRUE(frame.opened());
    for (int phase = 0; phase < 8; ++phase) {
      const float p = static_cast<float>(phase);
      const Segment segments[] = {
          {"horizontal", 40, 300 + p, 600, 300 + p},
          {"diagonal, shallow", 40 + p, 200, 600 + p, 420},
          {"diagonal at 45 degrees", 100, 100 + p, 400, 400 + p},
          // The score graph's join between two equal scores, one column apart.
          {"flat join", 300 + p, 250 + p, 318 + p, 250 + p},
      };
      for (const Segment& s : segments) {
        SCOPED_TRACE(std::string(s.what) + " at phase " + std::to_string(phase));
        frame.Draw(s);
        for (const int x : Inside(s.x1 * frame.kx(), s.x2 * frame.kx())) {
          ASSERT_GE(frame.LitInColumn(x), 1) << "column " << x;
        }
      }
      const Segment steep[] = {
          {"vertical", 333 + p, 40, 333 + p, 400},
          {"diagonal, steep", 200, 40 + p, 330, 420 + p},
          // A separator of the score graph, 149 units down.
          {"separator", 151 + p, 250, 151 + p, 399},
      };
      for (const Segment& s : steep) {
        SCOPED_TRACE(std::string(s.what) + " at phase " + std::to_string(phase));
        frame.Draw(s);
        for (const int y : Inside(s.y1 * frame.ky(), s.y2 * frame.ky())) {
          ASSERT_GE(frame.LitInRow(y), 1) << "row " << y;
        }
      }
      const Segment units[] = {
          {"one unit across", 501 + p, 301, 502 + p, 301},
          {"one unit down", 501, 301 + p, 501, 302 + p},
          {"one unit aslant", 501 + p, 301, 502 + p, 302},
      };
      for (const Segment& s : units) {
        SCOPED_TRACE(std::string(s.what) + " at phase " + std::to_string(phase));
        frame.Draw(s);
        EXPECT_GE(frame.LitInAll(), 1);
      }
    }
  }
}

TEST(LinePixelsTest, AnAxisLineIsOneUnitOrOnePixelThickWhicheverIsMore) {
  // One canvas unit where that is a pixel or more, exactly as lines always were; one pixel where a
  // unit is less, so a line is neither lost nor smeared.
  for (const Size& size : kSizes) {
    SCOPED_TRACE(Name(size));
    LinePixels frame(size);
    ASSERT_TRUE(frame.opened());
    const double half_down = std::max(0.5, 0.5 / frame.ky());
    const double half_across = std::max(0.5, 0.5 / frame.kx());
    for (int phase = 0; phase < 8; ++phase) {
      const float p = 300 + static_cast<float>(phase);
      SCOPED_TRACE(phase);
      frame.Draw({"horizontal", 40, p, 600, p});
      const int rows = CentresIn((p - half_down) * frame.ky(), (p + half_down) * frame.ky());
      for (const int x : Inside(40 * frame.kx(), 600 * frame.kx())) {
        ASSERT_EQ(frame.LitInColumn(x), rows) << "column " << x;
      }
      frame.Draw({"vertical", p, 40, p, 400});
      const int columns = CentresIn((p - half_across) * frame.kx(), (p + half_across) * frame.kx());
      for (const int y : Inside(40 * frame.ky(), 400 * frame.ky())) {
        ASSERT_EQ(frame.LitInRow(y), columns) << "row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace cv::plat
