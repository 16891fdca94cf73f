// A test's program state ends with its harness, as a process's would: the tests of one program
// share a process when it is run by hand (or under a sanitizer), and each starts as a fresh one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "support/harness.h"

namespace cv::test {
namespace {

TEST(HarnessEnd, TheAudioLayerHoldsNothingIntoTheNextTest) {
  {
    GameFolder folder;
    Harness harness;
    const int sound = plat::LoadSound(std::string(std::getenv("KU_ASSET_DIR")) + "/Common/badgeget.wav", 0);
    ASSERT_NE(sound, 0);
    ASSERT_NE(plat::CueSound(sound), 0);
    ASSERT_NE(plat::AllocChannel(), 0);
    ASSERT_EQ(plat::HeldSounds(), 1);
    ASSERT_EQ(plat::HeldChannels(), 2);
  }
  EXPECT_EQ(plat::HeldSounds(), 0);
  EXPECT_EQ(plat::HeldChannels(), 0);
}

}  // namespace
}  // namespace cv::test
