// How often LoadFont reads a font file: once for every size while the file stays as it is, whether
// the face loads or fails, and again once the file is replaced. Opens are counted by the kernel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/load_failure.h"
#include "support/file_opens.h"
#include "support/harness.h"

namespace cv::plat {
namespace {

using test::FileOpens;
using test::GameFolder;

const char* const kTerminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFileReads : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/font_reads_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
  }
  void TearDown() override {
    for (const int font : loaded_) FreeFont(font);
    std::filesystem::remove_all(dir_);
  }
  // A copy of the bytes under a name of its own, which no earlier load has seen.
  std::string Place(const std::string& name, const std::string& bytes) {
    GameFolder::WriteFile(dir_ + name, bytes);
    return dir_ + name;
  }
  int Load(const std::string& path, int size) {
    const int font = LoadFont(path, size, kFontSmooth);
    if (font != 0) loaded_.push_back(font);
    return font;
  }

  std::string dir_;
  std::vector<int> loaded_;
};

// A file that fails fails again at every size, with the reason of its first read.
TEST_F(FontFileReads, AFailingFileIsReadOnceForAllItsSizes) {
  const std::string terminus = GameFolder::ReadFile(kTerminus);
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  const struct {
    const char* name;
    std::string bytes;  // a folder of that name when empty and folder is set
    bool folder;
    std::vector<int> sizes;
    const char* why;
    int opens;
  } cases[] = {
      {"text.ttf", "this is no font", false, {12, 24, 12, 96}, "not a font FreeType reads", 1},
      {"empty.ttf", "", false, {12, 24, 12}, "the file is empty", 1},
      // Terminus's strikes are 12 to 24 px in steps of 2, 28 and 32 px.
      {"strikes.otb", terminus, false, {13, 15, 13, 30, 40, 9}, "a bitmap face without that size", 1},
      // A folder is seen to be none before it is opened.
      {"folder.ttf", "", true, {12, 24, 12}, "the file cannot be read", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.folder ? dir_ + c.name : Place(c.name, c.bytes);
    if (c.folder) {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    FileOpens opens(path);
    for (const int size : c.sizes) {
      EXPECT_EQ(Load(path, size), 0) << size;
      EXPECT_EQ(LastLoadFailure(), c.why) << size;
    }
    EXPECT_EQ(opens.Count(), c.opens);
  }
}

// What a bitmap face is known to lack must not refuse a strike it has: every size from 1 to 40 px
// loads or fails as it does from a file never read before.
TEST_F(FontFileReads, AKnownBitmapFaceAnswersEverySizeAsAFreshRead) {
  const std::string terminus = GameFolder::ReadFile(kTerminus);
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  const std::string known = Place("known.otb", terminus);
  ASSERT_EQ(Load(known, 13), 0);
  std::vector<int> from_memory, fresh;
  for (int size = 1; size <= 40; ++size) {
    if (Load(known, size) != 0) from_memory.push_back(size);
    if (Load(Place("fresh" + std::to_string(size) + ".otb", terminus), size) != 0) fresh.push_back(size);
  }
  EXPECT_EQ(from_memory, fresh);
  EXPECT_EQ(fresh, (std::vector<int>{12, 14, 16, 18, 20, 22, 24, 28, 32}));
}

// The sizes a bitmap face lacks, asked before the ones it holds, cost no second read.
TEST_F(FontFileReads, ABitmapFaceIsReadOnceWhicheverSizeComesFirst) {
  const std::string terminus = GameFolder::ReadFile(kTerminus);
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  const std::string path = Place("strikes.otb", terminus);
  FileOpens opens(path);
  std::vector<int> loaded;
  for (const int size : {13, 12, 15, 14, 40, 16, 13}) {
    if (Load(path, size) != 0) loaded.push_back(size);
  }
  EXPECT_EQ(loaded, (std::vector<int>{12, 14, 16}));
  EXPECT_EQ(opens.Count(), 1);
}

TEST_F(FontFileReads, AFileReplacedSinceItFailedIsReadAgain) {
  const std::string path = Place("face.ttf", "this is no font");
  ASSERT_EQ(Load(path, 16), 0);
  // Written in place, the same inode: a new size and time tell it apart.
  GameFolder::WriteFile(path, GameFolder::ReadFile(kDejaVu));
  EXPECT_NE(Load(path, 16), 0) << LastLoadFailure();
  EXPECT_EQ(LastLoadFailure(), "");

  // And the other way: a face that loaded, replaced by one that cannot.
  GameFolder::WriteFile(path, "");
  EXPECT_EQ(Load(path, 16), 0);
  EXPECT_EQ(LastLoadFailure(), "the file is empty");
}

// A file overwritten in place by another face of the same size differs from the one read only in
// its time: the scalable face still loaded must not answer for the bitmap face now there.
TEST_F(FontFileReads, AFileReplacedByOneOfTheSameSizeIsReadAgain) {
  const std::string dejavu = GameFolder::ReadFile(kDejaVu);
  std::string terminus = GameFolder::ReadFile(kTerminus);
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  ASSERT_LT(terminus.size(), dejavu.size());
  terminus.resize(dejavu.size(), '\0');  // FreeType reads a face by its table offsets
  const std::string path = Place("face.ttf", dejavu);
  // Set back an hour, so the rewrite cannot fall within the same tick of the file clock.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  ASSERT_NE(Load(path, 13), 0) << LastLoadFailure();

  GameFolder::WriteFile(path, terminus);
  ASSERT_EQ(std::filesystem::file_size(path), dejavu.size());
  EXPECT_EQ(Load(path, 13), 0);
  EXPECT_EQ(LastLoadFailure(), "a bitmap face without that size");
  EXPECT_NE(Load(path, 16), 0) << LastLoadFailure();
}

// A face that loads shares one read between its sizes while any of them is held.
TEST_F(FontFileReads, ALoadedFaceIsReadOnceForAllItsSizes) {
  const std::string path = Place("face.ttf", GameFolder::ReadFile(kDejaVu));
  FileOpens opens(path);
  for (const int size : {12, 24, 96, 12}) EXPECT_NE(Load(path, size), 0) << size;
  EXPECT_EQ(opens.Count(), 1);
}

}  // namespace
}  // namespace cv::plat
