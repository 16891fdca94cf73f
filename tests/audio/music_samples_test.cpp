// Loading the music samples: the drum kits without a test, the tonal parts only as far as their
// files exist, and the highest number found (not the count) as a part's sample range.
#include <cstdlib>
#include <filesystem>

#include "audio/music_fixture.h"

namespace cv::test {
namespace {

using MusicSamplesTest = MusicTest;

TEST_F(MusicSamplesTest, HighestExistingNumberAndOnlyThoseSlots) {
  for (const char* name : {"bass01.wav", "bass02.wav", "bass03.wav", "bass04.wav", "lead01.wav",
                           "d1-2.wav", "d3-8.wav", "d2-1.wav"}) {
    WriteSample(name);
  }
  VXLM_Load();
  EXPECT_EQ(VXLM_PatternHave, (std::array<int, 5>{0, 4, 1, 0, 0}));
  for (int slot = 0; slot < 50; ++slot) {
    const bool expected = slot == 2 || slot == 18 || (slot >= 21 && slot <= 24) || slot == 31;
    EXPECT_EQ(VXLM_inst[static_cast<size_t>(slot)] != 0, expected) << "slot " << slot;
  }
}

TEST_F(MusicSamplesTest, GapsStayEmptyAndAnEarlierRangeIsKept) {
  WriteSample("bass01.wav");
  WriteSample("bass03.wav");
  VXLM_Load();
  EXPECT_EQ(VXLM_PatternHave[1], 3);
  EXPECT_NE(VXLM_inst[21], 0);
  EXPECT_EQ(VXLM_inst[22], 0);
  EXPECT_NE(VXLM_inst[23], 0);

  // A later load that finds no bass keeps the range of the earlier one.
  std::filesystem::remove("music/bass01.wav");
  std::filesystem::remove("music/bass03.wav");
  VXLM_Load();
  EXPECT_EQ(VXLM_PatternHave[1], 3);
}

TEST_F(MusicSamplesTest, TheBuiltSamplesAreAllThereAndLoad) {
  const char* assets = std::getenv("KU_ASSET_DIR");
  ASSERT_NE(assets, nullptr);
  CopyBuiltAssets(assets, "music", GameFolderName() + "music/");
  VXLM_Load();
  for (int t = 1; t <= 3; ++t) EXPECT_GE(VXLM_PatternHave[static_cast<size_t>(t)], 2) << t;
  for (int n = 1; n <= 8; ++n) {
    EXPECT_NE(VXLM_inst[static_cast<size_t>(n)], 0) << n;
    EXPECT_NE(VXLM_inst[static_cast<size_t>(10 + n)], 0) << n;
  }
  // The shipped song reads, starts and fills sections from every part.
  VXLM_NewSong("kestrow", 1, 240);
  ASSERT_EQ(VXLM_Playing, 1);
  for (int s = 0; s < 5; ++s) EXPECT_GE(VXLM_Many[static_cast<size_t>(s)], 4) << s;
  for (int kit = 1; kit <= 4; ++kit) {
    for (int piece = 1; piece <= 8; ++piece) {
      EXPECT_EQ(plat::KindOf("music/d" + std::to_string(kit) + "-" + std::to_string(piece) +
                               ".wav"), plat::FileKind::kFile);
    }
  }
}

}  // namespace
}  // namespace cv::test
