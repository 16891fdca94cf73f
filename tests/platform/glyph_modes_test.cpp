// Glyph bitmaps in every pixel mode FreeType returns, turned into the atlas's coverage; and text
// drawn from faces of bitmap strikes (one bit a pixel): a strike font written here, whose lit
// pixels must come out exactly as its bits, and Debian's Terminus, which players drop in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/draw.h"
#include "platform/glyph_bitmap.h"
#include "platform/load_failure.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

// A 10 by 3 picture of coverage levels, wider than a byte of one-bit pixels.
const std::vector<std::vector<int>> kLevels = {
    {3, 0, 0, 1, 2, 3, 0, 0, 0, 3},
    {0, 3, 1, 0, 0, 2, 3, 0, 1, 0},
    {2, 2, 0, 3, 3, 0, 0, 1, 0, 3},
};

// The bytes of kLevels (0 to 3) in a pixel mode, rows padded to pitch bytes and stored bottom
// first when upward.
std::vector<unsigned char> Pack(int mode, int bits_per_level, size_t pitch, bool upward) {
  const size_t rows = kLevels.size();
  std::vector<unsigned char> buffer(pitch * rows, 0xEE);  // padding that must never be read as pixels
  for (size_t r = 0; r < rows; ++r) {
    unsigned char* row = &buffer[(upward ? rows - 1 - r : r) * pitch];
    const size_t used = mode == FT_PIXEL_MODE_BGRA ? kLevels[r].size() * 4 : (kLevels[r].size() * bits_per_level + 7) / 8;
    std::fill(row, row + used, 0);
    for (size_t c = 0; c < kLevels[r].size(); ++c) {
      const int level = kLevels[r][c];
      switch (mode) {
        case FT_PIXEL_MODE_MONO: row[c / 8] |= static_cast<unsigned char>((level == 3 ? 1 : 0) << (7 - c % 8)); break;
        case FT_PIXEL_MODE_GRAY2: row[c / 4] |= static_cast<unsigned char>(level << (6 - 2 * (c % 4))); break;
        case FT_PIXEL_MODE_GRAY4: row[c / 2] |= static_cast<unsigned char>(level * 5 << (c % 2 == 0 ? 4 : 0)); break;
        case FT_PIXEL_MODE_GRAY: row[c] = static_cast<unsigned char>(level * 85); break;
        case FT_PIXEL_MODE_BGRA:
          // Colour that differs from the alpha, which alone is the coverage.
          row[c * 4] = 200;
          row[c * 4 + 1] = 10;
          row[c * 4 + 2] = 99;
          row[c * 4 + 3] = static_cast<unsigned char>(level * 85);
          break;
      }
    }
  }
  return buffer;
}

std::vector<uint8_t> Expected(bool one_bit) {
  std::vector<uint8_t> out;
  for (const auto& row : kLevels) {
    for (const int level : row) out.push_back(static_cast<uint8_t>(one_bit ? (level == 3 ? 255 : 0) : level * 85));
  }
  return out;
}

FT_Bitmap Bitmap(int mode, std::vector<unsigned char>& buffer, size_t pitch, bool upward) {
  FT_Bitmap bitmap{};
  bitmap.width = static_cast<unsigned>(kLevels[0].size());
  bitmap.rows = static_cast<unsigned>(kLevels.size());
  bitmap.pitch = static_cast<int>(upward ? -static_cast<long>(pitch) : static_cast<long>(pitch));
  bitmap.buffer = buffer.data();
  bitmap.pixel_mode = static_cast<unsigned char>(mode);
  bitmap.num_grays = mode == FT_PIXEL_MODE_GRAY ? 256 : (mode == FT_PIXEL_MODE_MONO ? 2 : 0);
  return bitmap;
}

TEST(GlyphModes, EveryPixelModeBecomesCoverageInEitherFlow) {
  struct Mode {
    const char* what;
    int mode, bits, row_bytes;
  };
  const Mode modes[] = {{"1-bit", FT_PIXEL_MODE_MONO, 1, 2},
                        {"2-bit", FT_PIXEL_MODE_GRAY2, 2, 3},
                        {"4-bit", FT_PIXEL_MODE_GRAY4, 4, 5},
                        {"8-bit", FT_PIXEL_MODE_GRAY, 8, 10},
                        {"BGRA", FT_PIXEL_MODE_BGRA, 32, 40}};
  for (const Mode& m : modes) {
    for (const bool upward : {false, true}) {
      for (const size_t pad : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(std::string(m.what) + (upward ? ", negative pitch" : ", positive pitch") +
                     ", padding " + std::to_string(pad));
        const size_t pitch = static_cast<size_t>(m.row_bytes) + pad;
        std::vector<unsigned char> buffer = Pack(m.mode, m.bits, pitch, upward);
        std::vector<uint8_t> coverage;
        ASSERT_TRUE(GlyphCoverage(Bitmap(m.mode, buffer, pitch, upward), coverage));
        EXPECT_EQ(coverage, Expected(m.mode == FT_PIXEL_MODE_MONO));
      }
    }
  }
}

TEST(GlyphModes, WhatCannotBeReadWholeIsRefused) {
  std::vector<unsigned char> buffer = Pack(FT_PIXEL_MODE_GRAY, 8, 10, false);
  const std::vector<uint8_t> untouched = {7};
  std::vector<uint8_t> coverage = untouched;

  FT_Bitmap lcd = Bitmap(FT_PIXEL_MODE_LCD, buffer, 10, false);
  EXPECT_FALSE(GlyphCoverage(lcd, coverage));
  // One-bit rows need 2 bytes for 10 pixels, grey rows 10: a shorter pitch would read past a row.
  FT_Bitmap short_mono = Bitmap(FT_PIXEL_MODE_MONO, buffer, 1, false);
  EXPECT_FALSE(GlyphCoverage(short_mono, coverage));
  FT_Bitmap short_grey = Bitmap(FT_PIXEL_MODE_GRAY, buffer, 9, true);
  EXPECT_FALSE(GlyphCoverage(short_grey, coverage));
  FT_Bitmap empty = Bitmap(FT_PIXEL_MODE_GRAY, buffer, 10, false);
  empty.buffer = nullptr;
  EXPECT_FALSE(GlyphCoverage(empty, coverage));
  EXPECT_EQ(coverage, untouched);
}

// The strike's glyph "A", 10 by 6: lit pixels on all four edges, so its box is the bitmap's.
const std::vector<std::string> kStrikeA = {
    "#........#",
    ".#......#.",
    "..######..",
    "..#....#..",
    ".#.#..#.#.",
    "#..#..#..#",
};

// A BDF font with one 12-pixel strike holding kStrikeA, as FreeType reads it.
std::string StrikeFont() {
  std::string bdf =
      "STARTFONT 2.1\nFONT -test-strike-medium-r-normal--12-120-75-75-c-100-iso10646-1\n"
      "SIZE 12 75 75\nFONTBOUNDINGBOX 10 12 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 12\n"
      "FONT_ASCENT 10\nFONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 833 0\nDWIDTH 11 0\n"
      "BBX 10 6 0 1\nBITMAP\n";
  for (const std::string& row : kStrikeA) {
    unsigned bits = 0;
    for (size_t c = 0; c < row.size(); ++c) bits |= (row[c] == '#' ? 1u : 0u) << (15 - c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X\n", bits);
    bdf += hex;
  }
  return bdf + "ENDCHAR\nENDFONT\n";
}

class StrikeText : public ::testing::Test {
 protected:
  void SetUp() override {
    Init();
    ASSERT_TRUE(OpenDisplay(160, 48, 0, 60));
    SetVirtualResolution(160, 48);  // a canvas unit is a pixel, so a glyph lands texel on pixel
    SetScale(1, 1);
    SetRotation(0);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlend(BlendMode::Alpha);
    Present(false);
    Cls();
  }

  // The frame's lit pixels as rows of '#' and '.', cut to their box; grey pixels as '?'.
  static std::vector<std::string> LitBox(const RgbaImage& map) {
    int x0 = map.width, y0 = map.height, x1 = -1, y1 = -1;
    for (int y = 0; y < map.height; ++y) {
      for (int x = 0; x < map.width; ++x) {
        if ((ReadPixel(map, x, y) & 0xFFFFFF) == 0) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    std::vector<std::string> rows;
    for (int y = y0; y <= y1; ++y) {
      std::string row;
      for (int x = x0; x <= x1; ++x) {
        const uint32_t rgb = ReadPixel(map, x, y) & 0xFFFFFF;
        row += rgb == 0 ? '.' : (rgb == 0xFFFFFF ? '#' : '?');
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(StrikeText, AStrikeGlyphLightsExactlyItsBits) {
  char pattern[] = "/tmp/strike_font_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/strike.bdf";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string bdf = StrikeFont();
  std::fwrite(bdf.data(), 1, bdf.size(), file);
  std::fclose(file);

  const int font = LoadFont(path, 12, kFontSmooth);
  ASSERT_NE(font, 0) << LastLoadFailure();
  EXPECT_EQ(LoadFont(path, 13, kFontSmooth), 0);
  EXPECT_EQ(LastLoadFailure(), "a bitmap face without that size");
  SetFont(font);
  EXPECT_EQ(TextWidth("AA"), 22);
  DrawText("A", 20, 10);
  EXPECT_EQ(LitBox(GrabPixmap(0, 0, 160, 48)), kStrikeA);
  FreeFont(font);
  std::filesystem::remove_all(pattern);
}

// Terminus's strikes, as Debian ships them (fonts-terminus-otb): every size the game asks for that
// meets a strike draws in whole pixels, lit or dark, never grey blocks of memory read past a row.
TEST_F(StrikeText, TerminusDrawsInWholePixelsAtEveryStrike) {
  const std::string path = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
  ASSERT_TRUE(std::filesystem::exists(path)) << "setup.sh installs fonts-terminus-otb";
  for (const int size : {12, 14, 16, 20, 24}) {
    SCOPED_TRACE(size);
    const int font = LoadFont(path, size, kFontSmooth);
    ASSERT_NE(font, 0) << LastLoadFailure();
    SetFont(font);
    // A cell face: every glyph is as wide as any other.
    EXPECT_EQ(TextWidth("MMMM"), TextWidth("iiii"));
    Cls();
    DrawText("Kestrow Up 027 !?", 2, 2);
    const std::vector<std::string> lit = LitBox(GrabPixmap(0, 0, 160, 48));
    ASSERT_FALSE(lit.empty());
    size_t dots = 0;
    for (const std::string& row : lit) {
      EXPECT_EQ(row.find('?'), std::string::npos) << row;
      dots += static_cast<size_t>(std::count(row.begin(), row.end(), '#'));
    }
    // Letters, not blocks: well under half the box is lit.
    EXPECT_GT(dots, 30u);
    EXPECT_LT(dots * 3, lit.size() * lit[0].size());
    FreeFont(font);
    Present(false);
  }
  EXPECT_EQ(LoadFont(path, 13, kFontSmooth), 0);
  EXPECT_EQ(LastLoadFailure(), "a bitmap face without that size");
}

}  // namespace
}  // namespace cv::plat
