// PNG reading and writing: every kind of PNG comes back as 8-bit RGBA, broken files are refused
// without a crash, and a save that cannot complete leaves no half file and no lying success.
#include "platform/png_io.h"
#include "platform/png_prefetch.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace cv::plat {
namespace {

namespace fs = std::filesystem;

class PngIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "png_io_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// A picture with every channel varying, alpha included, so a swapped or dropped channel shows.
RgbaImage TestPicture(int w, int h) {
  RgbaImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &image.pixels[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 7 + y);
      p[1] = uint8_t(y * 11);
      p[2] = uint8_t((x ^ y) * 5);
      p[3] = uint8_t(255 - x * 3);
    }
  }
  return image;
}

std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

TEST_F(PngIoTest, SavedPicturesReadBackExactlyAtEveryLevel) {
  const RgbaImage picture = TestPicture(37, 23);
  for (int level : {0, 6, 9}) {
    SCOPED_TRACE(level);
    const std::string path = Path("level" + std::to_string(level) + ".png");
    ASSERT_TRUE(SavePng(path, picture, level));
    RgbaImage back;
    ASSERT_TRUE(LoadPng(path, back));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 23);
    EXPECT_EQ(back.pixels, picture.pixels);
  }
  // The level reaches zlib: level 0 stores, level 9 compresses this regular picture well.
  EXPECT_LT(fs::file_size(Path("level9.png")) * 2, fs::file_size(Path("level0.png")));
}

TEST_F(PngIoTest, SaveReplacesAnOldFileAndLeavesNoTemporaryFile) {
  const std::string path = Path("shot.png");
  ASSERT_TRUE(SavePng(path, TestPicture(4, 4), 9));
  ASSERT_TRUE(SavePng(path, TestPicture(9, 2), 9));
  RgbaImage back;
  ASSERT_TRUE(LoadPng(path, back));
  EXPECT_EQ(back.width, 9);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Writes a PNG of the given format with libpng itself, from rows already in that format.
void WriteRawPng(const std::string& path, int w, int h, int color_type, int depth, int interlace,
                 const std::vector<std::vector<uint8_t>>& rows,
                 const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {},
                 const png_color_16* trns_color = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
  if (trns_color != nullptr) png_set_tRNS(png, info, nullptr, 0, trns_color);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (const auto& row : rows) pointers.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct FormatCase {
  const char* name;
  int color_type;
  int depth;
  int interlace;
  std::vector<std::vector<uint8_t>> rows;  // 2 pixels by 2 rows in the file's own format
  std::vector<uint8_t> expected;           // the same 4 pixels as 8-bit RGBA
  std::vector<png_color> palette = {};
  std::vector<uint8_t> trns = {};
  bool grey_trns = false;  // grey level 0 marked transparent
};

TEST_F(PngIoTest, EveryFormatReadsAsEightBitRgba) {
  const std::vector<FormatCase> cases = {
      {"rgb8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE,
       {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 1, 2, 3}},
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255}},
      {"rgba8", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE,
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"rgb16", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE,
       {{0xFF, 0xFF, 0x80, 0x80, 0, 0, 0, 0, 0x10, 0x10, 0x20, 0x20},
        {0x40, 0x40, 0x60, 0x60, 0x80, 0x80, 0xA0, 0xA0, 0xC0, 0xC0, 0xE0, 0xE0}},
       {255, 128, 0, 255, 0, 16, 32, 255, 64, 96, 128, 255, 160, 192, 224, 255}},
      {"rgba16", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE,
       {{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
       {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 255, 255, 255, 255, 0, 128, 128, 128, 128}},
      {"grey8", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {{0, 100}, {200, 255}},
       {0, 0, 0, 255, 100, 100, 100, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
      {"grey1", PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, {{0x40}, {0x80}},
       {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
      {"grey16", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE,
       {{0, 0, 0x80, 0x80}, {0xFF, 0xFF, 0x40, 0x40}},
       {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 64, 64, 64, 255}},
      {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE,
       {{50, 0, 60, 128}, {70, 255, 80, 1}},
       {50, 50, 50, 0, 60, 60, 60, 128, 70, 70, 70, 255, 80, 80, 80, 1}},
      {"grey-trns", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {{0, 9}, {9, 0}},
       {0, 0, 0, 0, 9, 9, 9, 255, 9, 9, 9, 255, 0, 0, 0, 0}, {}, {}, true},
      {"palette8", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {{0, 1}, {2, 1}},
       {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
      {"palette2-trns", PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_NONE, {{0x10}, {0x90}},
       {9, 8, 7, 0, 6, 5, 4, 128, 3, 2, 1, 255, 6, 5, 4, 128},
       {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}}, {0, 128}},
      {"rgb8-interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7,
       {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 1, 2, 3}},
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string(c.name) + ".png");
    png_color_16 grey_key{};
    WriteRawPng(path, 2, 2, c.color_type, c.depth, c.interlace, c.rows, c.palette, c.trns,
                c.grey_trns ? &grey_key : nullptr);
    RgbaImage image;
    ASSERT_TRUE(LoadPng(path, image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, c.expected);
  }
}

TEST_F(PngIoTest, InterlacedLargerPictureMatchesTheProgressiveOne) {
  // Adam7 scatters pixels over seven passes; 2 by 2 misses most of them.
  const RgbaImage picture = TestPicture(13, 11);
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < 11; ++y) {
    const auto row = picture.pixels.begin() + y * 13 * 4;
    rows.emplace_back(row, row + 13 * 4);
  }
  WriteRawPng(Path("adam7.png"), 13, 11, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, rows);
  RgbaImage back;
  ASSERT_TRUE(LoadPng(Path("adam7.png"), back));
  EXPECT_EQ(back.pixels, picture.pixels);
}

TEST_F(PngIoTest, BrokenFilesAreRefusedAndLeaveTheImageAlone) {
  ASSERT_TRUE(SavePng(Path("good.png"), TestPicture(40, 30), 9));
  const std::vector<char> good = ReadBytes(Path("good.png"));
  ASSERT_GT(good.size(), 100u);

  std::vector<char> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<char> bad_crc = good;
  bad_crc[30] ^= 0x55;  // inside the header chunk, whose CRC then fails
  std::vector<char> bad_data = good;
  for (size_t i = 60; i < good.size() - 20; ++i) bad_data[i] = char(i * 31);
  std::vector<char> huge = good;  // the header claims 100000 by 100000 pixels, CRC fixed up
  const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
  for (int i = 0; i < 4; ++i) huge[16 + i] = huge[20 + i] = char(side[i]);
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&huge[12]), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);

  const std::vector<std::pair<const char*, std::vector<char>>> files = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
      {"signature-only", std::vector<char>(good.begin(), good.begin() + 8)},
      {"truncated", truncated},
      {"bad-crc", bad_crc},
      {"bad-data", bad_data},
      {"huge", huge},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteBytes(Path(name), bytes);
    RgbaImage image{3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    EXPECT_FALSE(LoadPng(Path(name), image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.pixels.size(), 12u);
  }
  RgbaImage image;
  EXPECT_FALSE(LoadPng(Path("missing.png"), image));
  EXPECT_FALSE(LoadPng(dir_.string(), image));  // a folder
}

TEST_F(PngIoTest, SaveFailsWhereNoFileCanBeWritten) {
  const RgbaImage picture = TestPicture(8, 8);
  EXPECT_FALSE(SavePng(Path("no/such/folder/shot.png"), picture, 9));

  // A folder in the way of the target: the rename fails and the temporary file goes away.
  fs::create_directory(Path("taken.png"));
  EXPECT_FALSE(SavePng(Path("taken.png"), picture, 9));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Pictures that do not describe themselves consistently are not written.
  EXPECT_FALSE(SavePng(Path("empty.png"), RgbaImage{}, 9));
  EXPECT_FALSE(SavePng(Path("short.png"), RgbaImage{2, 2, std::vector<uint8_t>(15)}, 9));
  EXPECT_FALSE(fs::exists(Path("empty.png")) || fs::exists(Path("short.png")));
}

// Failures that hold for root too, who may write in any folder: a full disk (the temporary file
// is made a link to /dev/full), once at the closing flush and once in the middle of the writing,
// and a folder that is a regular file.
TEST_F(PngIoTest, SaveFailsOnAFullDiskOrAFileForAFolderAndKeepsTheOldFile) {
  ASSERT_TRUE(fs::is_character_file("/dev/full"));
  const std::string path = Path("shot.png");
  ASSERT_TRUE(SavePng(path, TestPicture(5, 5), 9));
  struct Case {
    const char* what;
    int side, level;  // level 0 of 64 by 64 is many times a stdio buffer
  } cases[] = {{"small, the error at the flush", 9, 9}, {"large, the error mid-write", 64, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_symlink("/dev/full", path + ".tmp");
    EXPECT_FALSE(SavePng(path, TestPicture(c.side, c.side), c.level));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp"))) << "the temporary file is left";
    RgbaImage back;
    ASSERT_TRUE(LoadPng(path, back));
    EXPECT_EQ(back.width, 5) << "the old file was touched";
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));

  WriteBytes(Path("plain"), {'k', 'e', 'e', 'p'});
  EXPECT_FALSE(SavePng(Path("plain/shot.png"), TestPicture(5, 5), 9));
  ASSERT_TRUE(fs::is_regular_file(Path("plain")));
  EXPECT_EQ(fs::file_size(Path("plain")), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "only shot.png and plain may be there";
}

// The prefetch decodes in one folder and is asked from another, as start-up does; nothing it
// holds may outlive its end, and a file it could not decode answers as LoadPng does. The files
// change once the first load has waited for the decode, so only pictures the prefetch really
// decoded can answer as they were.
TEST_F(PngIoTest, PrefetchedPicturesMatchTheFilesAndAreDroppedAtTheEnd) {
  const fs::path before = fs::current_path();
  fs::create_directories(dir_ / "game");
  fs::create_directories(dir_ / "common");
  const RgbaImage picture = TestPicture(9, 5);
  ASSERT_TRUE(SavePng(Path("common/a.png"), picture, 6));
  WriteBytes(Path("common/broken.png"), {'\x89', 'P', 'N', 'G'});

  fs::current_path(dir_ / "game");
  StartPngPrefetch({"../common/a.png", "../common/broken.png", "../common/late.png"});
  fs::current_path(dir_ / "common");
  RgbaImage broken{1, 1, {1, 2, 3, 4}};
  EXPECT_FALSE(LoadPngPrefetched("broken.png", broken));
  EXPECT_EQ(broken.pixels, (std::vector<uint8_t>{1, 2, 3, 4})) << "a refused file leaves the image alone";

  fs::remove("a.png");
  const RgbaImage late_picture = TestPicture(4, 6);
  ASSERT_TRUE(SavePng("late.png", late_picture, 6));
  RgbaImage first, second, late;
  EXPECT_TRUE(LoadPngPrefetched("a.png", first)) << "a.png was not decoded ahead";
  EXPECT_TRUE(LoadPngPrefetched("../common/./a.png", second)) << "a second load of one file";
  EXPECT_EQ(first.pixels, picture.pixels);
  EXPECT_EQ(second.pixels, picture.pixels);
  EXPECT_EQ(first.width, 9);
  EXPECT_TRUE(LoadPngPrefetched("late.png", late)) << "a file missing at the decode is read now";
  EXPECT_EQ(late.pixels, late_picture.pixels);
  EXPECT_FALSE(LoadPngPrefetched("missing.png", broken));

  EndPngPrefetch();
  RgbaImage after;
  EXPECT_FALSE(LoadPngPrefetched("a.png", after)) << "the ended prefetch served the old picture";
  fs::current_path(before);
}

}  // namespace
}  // namespace cv::plat
