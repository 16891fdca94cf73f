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
  EXPECT_TRUE(limit.Take("a", t0 + milliseconds(1500)).first_refusal == false);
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
  // Many keys that have room again are forgotten without losing those still refused.
  for (int i = 0; i < 5000; ++i) limit.Take("k" + std::to_string(i), t0);
  EXPECT_FALSE(limit.HasRoom("a", t0 + milliseconds(10)));
  EXPECT_TRUE(limit.Take("k1", t0 + milliseconds(2000)).ok);
  EXPECT_FALSE(limit.Take("a", t0 + milliseconds(10)).ok);
}

}  // namespace
}  // namespace ku_score_server
