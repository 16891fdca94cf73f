// The token buckets behind the per-address paces: a burst, then room coming back evenly, keys
// apart from each other, and one log-worthy refusal per run of refusals.
#include <gtest/gtest.h>

#include <chrono>

#include "rate_limits.h"

namespace ku_score_server {
namespace {

using std::chrono::milliseconds;

TEST(RateLimitTest, ABurstThenRoomComesBackEvenly) {
  RateLimit limit(3, milliseconds(1000));
  const auto t0 = RateLimit::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.Take("a", t0).ok) << i;
  const RateLimit::Taken first = limit.Take("a", t0);
  EXPECT_FALSE(first.ok);
  EXPECT_TRUE(first.first_refusal);
  EXPECT_FALSE(limit.Take("a", t0 + milliseconds(500)).first_refusal);  // still refusing
  EXPECT_FALSE(limit.HasRoom("a", t0 + milliseconds(900)));
  EXPECT_TRUE(limit.Take("b", t0).ok);  // another key has its own room
  // One use back a second later; after a long pause no more than the burst.
  EXPECT_TRUE(limit.HasRoom("a", t0 + milliseconds(1000)));
  EXPECT_TRUE(limit.Take("a", t0 + milliseconds(1000)).ok);
  EXPECT_FALSE(limit.Take("a", t0 + milliseconds(1000)).ok);
  const RateLimit::Taken half = limit.Take("a", t0 + milliseconds(1500));
  EXPECT_FALSE(half.ok);  // half a use back is no use
  EXPECT_FALSE(half.first_refusal);
  const auto later = t0 + milliseconds(60000);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.Take("a", later).ok) << i;
  EXPECT_FALSE(limit.Take("a", later).ok);
  limit.Forget("a");
  EXPECT_TRUE(limit.Take("a", later).ok);
}

TEST(RateLimitTest, NoBurstMeansNoLimitAndNewFiguresStartAfresh) {
  RateLimit limit(0, milliseconds(1000));
  const auto t0 = RateLimit::Clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limit.Take("a", t0).ok);
  limit.Configure(1, milliseconds(1000));
  EXPECT_TRUE(limit.Take("a", t0).ok);
  EXPECT_FALSE(limit.Take("a", t0).ok);
}

// The table of keys stays small: keys whose room has come back whole are forgotten once there
// are many, while those still short of room are kept, and so still refused.
TEST(RateLimitTest, KeysWhoseRoomIsWholeAgainAreForgotten) {
  RateLimit limit(2, milliseconds(1000));
  const auto t0 = RateLimit::Clock::now();
  const auto at = [&](int ms) { return t0 + milliseconds(ms); };
  ASSERT_TRUE(limit.Take("a", at(4000)).ok);
  ASSERT_TRUE(limit.Take("a", at(4000)).ok);
  // One new key a millisecond: by the 4,096th key the first thousand or so are whole again.
  for (int i = 0; i < 4200; ++i) ASSERT_TRUE(limit.Take("k" + std::to_string(i), at(i)).ok) << i;
  EXPECT_LT(limit.keys(), 1200u);
  EXPECT_FALSE(limit.Take("a", at(4200)).ok);
  // A forgotten key starts with its whole burst, as it would have had anyway.
  EXPECT_TRUE(limit.Take("k1", at(4200)).ok);
  EXPECT_TRUE(limit.Take("k1", at(4200)).ok);
  EXPECT_FALSE(limit.Take("k1", at(4200)).ok);
}

// A use taken ahead (a reservation) and given back, and the use that takes the last room.
TEST(RateLimitTest, AUseGivenBackAndTheLastOneTaken) {
  RateLimit limit(2, milliseconds(1000));
  const auto t0 = RateLimit::Clock::now();
  EXPECT_FALSE(limit.Take("a", t0).emptied);
  EXPECT_EQ(limit.Used("a", t0), 1u);
  limit.GiveBack("a", t0);
  EXPECT_EQ(limit.Used("a", t0), 0u);
  limit.GiveBack("a", t0);  // never beyond the burst
  EXPECT_FALSE(limit.Take("a", t0).emptied);
  EXPECT_TRUE(limit.Take("a", t0).emptied);
  EXPECT_FALSE(limit.Take("a", t0).ok);
  EXPECT_EQ(limit.Used("a", t0), 2u);
  limit.GiveBack("a", t0);
  EXPECT_TRUE(limit.Take("a", t0).ok);
  EXPECT_EQ(limit.Used("nobody", t0), 0u);
}

// The refill time of count uses per window stays above zero however many uses the window
// holds: rounded to whole milliseconds, 20,000 uses per 10 s would refill at once.
TEST(RateLimitTest, TheRefillTimeOfManyUsesPerWindowIsNeverZero) {
  EXPECT_EQ(RefillEvery(milliseconds(10'000), 20'000), std::chrono::microseconds(500));
  EXPECT_EQ(RefillEvery(milliseconds(10'000), 99'999).count() > 0, true);
  EXPECT_EQ(RefillEvery(milliseconds(3'600'000), 0), milliseconds(3'600'000));
  RateLimit limit(20'000, RefillEvery(milliseconds(10'000), 20'000));
  const auto t0 = RateLimit::Clock::now();
  for (int i = 0; i < 20'000; ++i) ASSERT_TRUE(limit.Take("a", t0).ok) << i;
  EXPECT_FALSE(limit.Take("a", t0 + std::chrono::microseconds(100)).ok);
}

}  // namespace
}  // namespace ku_score_server
