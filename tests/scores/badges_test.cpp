// Badge bits and the badge award: the flag rules' tables, and where an award's comment and
// sound go.
#include <gtest/gtest.h>

#include <climits>

#include "audio/sound_effects.h"
#include "engine/comments.h"
#include "scores/badges.h"
#include "scores/scores_service.h"

namespace cv {
namespace {

TEST(BitFlags, GetFlagReadsOneBasedBits) {
  struct Case {
    int value, bit, result;
  };
  const Case cases[] = {{5, 1, 1},  {5, 2, 0},       {5, 3, 1},      {INT_MIN, 32, 1},
                        {-1, 31, 1}, {INT_MAX, 32, 0}, {0, 1, 0},
                        // Bits outside 1..32 are no bits of an int.
                        {-1, 0, 0},  {-1, 33, 0},      {-1, -4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetFlag(c.value, c.bit), c.result) << c.value << "/" << c.bit;
  }
}

TEST(BitFlags, SetFlagClearsThenAddsAndDropsTheTopBits) {
  struct Case {
    int value, bit, state, result;
  };
  const Case cases[] = {
      {0, 3, 1, 4},
      {4, 3, 1, 4},
      {4, 3, 0, 0},
      {-1, 1, 0, (1 << 30) - 2},
      {INT_MAX, 5, 1, (1 << 30) - 1},
      {0, 3, 2, 8},  // the state is added, not or-ed
      {8, 3, 2, 16},
      {0, 30, 1, 1 << 29},
      {0, 30, 4, INT_MIN},  // wraps as 32-bit two's complement, without overflowing
      // Bits outside 1..30 are ignored.
      {-1, 31, 1, -1},
      {7, 0, 1, 7},
      {7, 99, 0, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetFlag(c.value, c.bit, c.state), c.result)
        << c.value << "/" << c.bit << "/" << c.state;
  }
}

class BadgeAward : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScoreState();
    comments.clear();
    LChan = kRingFirst;
  }
  void TearDown() override {
    comments.clear();
    ResetScoreState();
  }
};

TEST_F(BadgeAward, SetsTheBitPostsTheCommentAndTakesTheNextRingSlot) {
  EXPECT_EQ(GiveBadge(1), 0);
  EXPECT_EQ(Mybadges, 1);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.back()->txt.substr(0, 3), " : ");
  EXPECT_EQ(comments.back()->c, 1);
  EXPECT_EQ(LChan, kRingFirst + 1);

  BadgeT[3] = "Collector";
  GiveBadge(3);
  GiveBadge(3);  // a second award changes no bit but is announced again
  EXPECT_EQ(Mybadges, 5);
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments.back()->txt.substr(0, 12), "Collector : ");
  EXPECT_EQ(LChan, kRingFirst + 3);
}

TEST_F(BadgeAward, RingWrapsAfterItsLastSlot) {
  LChan = kRingLast;
  GiveBadge(2);
  EXPECT_EQ(LChan, kRingFirst);
}

TEST_F(BadgeAward, BadgeSixteenHasNoTitleSlotAndOutsideBadgesAreIgnored) {
  GiveBadge(16);
  EXPECT_EQ(Mybadges, 1 << 15);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.back()->txt.substr(0, 3), " : ");

  for (const int badge : {0, -1, 17, 1000}) GiveBadge(badge);
  EXPECT_EQ(Mybadges, 1 << 15);
  EXPECT_EQ(comments.size(), 1u);
  EXPECT_EQ(LChan, kRingFirst + 1);
}

TEST_F(BadgeAward, LastRingSlotOutsideTheRingStartsItAgain) {
  LChan = 3;  // a music voice's slot, never the ring's
  GiveBadge(1);
  EXPECT_EQ(LChan, kRingFirst);
  LChan = 9999;
  GiveBadge(1);
  EXPECT_EQ(LChan, kRingFirst);
}

}  // namespace
}  // namespace cv
