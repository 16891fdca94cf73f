// The token buckets behind the per-address paces: a burst, then room coming back evenly, keys
// apart from each other, and one log-worthy refusal per run of refusals; and the server's limit
// of new accounts, per address and per network.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "rate_limits.h"
#include "score_server.h"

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

int RetryAfter(const std::string& reply) {
  const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  const size_t at = head.find("\r\nRetry-After: ");
  return at == std::string::npos ? -1 : std::stoi(head.substr(at + 15));
}

// Addresses come cheaply in whole networks: a client rotating over the addresses of an IPv4 /24,
// or over the /64s of an IPv6 /48, makes no more new accounts than the network's limit, however
// many addresses it has. Another network, and players who have an account already, are served all the same.
TEST(RegistrationLimitTest, NewAccountsAreLimitedPerNetworkAsWellAsPerAddress) {
  ScoreServer server;
  std::string error;
  ASSERT_TRUE(server.Open(":memory:", &error)) << error;
  server.SetHashCost(1);
  server.SetMessageOfTheDay("Hi");
  std::vector<std::string> lines;
  server.SetLog([&](const std::string& line) { lines.push_back(line); });
  ClientLimits limits = NoClientLimits();
  limits.registrations = 2;
  limits.network_registrations = 3;
  server.SetLimits(limits);
  const auto before = std::chrono::steady_clock::now();
  const auto login = [&](const std::string& name, const std::string& peer) {
    return server.Answer(test::GameRequest(test::LoginPath(name, "secret")), peer);
  };
  const std::string welcome = "Welcome!|Hi";
  const std::string address_full = "Too many new accounts from your address; try again later";
  const std::string network_full = "Too many new accounts from your network; try again later";
  const struct {
    std::string family;
    // Three addresses of one network (written in different ways; in IPv6 the third of another
    // /64 of the /48), one of another network.
    std::string first, second, third, elsewhere, network;
  } families[] = {
      {"v6", "2001:db8:1:2::1", "2001:db8:1:2:0:0:0:2", "2001:DB8:1:FFFF::3", "2001:db8:2:2::1",
       "2001:db8:1::/48"},
      {"v4", "10.1.2.1", "10.1.2.2", "10.1.2.3", "10.1.3.1", "10.1.2.0/24"},
  };
  for (const auto& f : families) {
    const std::string n = f.family;
    EXPECT_EQ(test::BodyOf(login(n + "One", f.first)), welcome) << n;
    EXPECT_EQ(test::BodyOf(login(n + "Two", f.first)), welcome) << n;
    EXPECT_EQ(test::BodyOf(login(n + "Three", f.first)), address_full) << n;
    // The address's own refusal took nothing of its network's room.
    EXPECT_EQ(test::BodyOf(login(n + "Four", f.second)), welcome) << n;
    const std::string refused = login(n + "Five", f.third);
    EXPECT_EQ(test::StatusOf(refused), 429) << n;
    EXPECT_EQ(test::BodyOf(refused), network_full) << n;
    // One new account of the network comes back every hour / 3.
    const int waited = static_cast<int>(
        std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - before)
            .count());
    EXPECT_LE(RetryAfter(refused), 1200) << n;
    EXPECT_GE(RetryAfter(refused), 1200 - waited) << n;
    EXPECT_EQ(test::BodyOf(login(n + "One", f.third)), "Password Correct|Hi") << n;
    EXPECT_EQ(test::BodyOf(login(n + "Five", f.elsewhere)), welcome) << n;
  }
  const std::vector<std::string> expected = {
      "registrations from 2001:db8:1:2::1 over the limit of 2 per 3600 s: refused with 429",
      "registrations from 2001:db8:1::/48 over the limit of 3 per 3600 s: refused with 429",
      "registrations from 10.1.2.1 over the limit of 2 per 3600 s: refused with 429",
      "registrations from 10.1.2.0/24 over the limit of 3 per 3600 s: refused with 429",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace ku_score_server
