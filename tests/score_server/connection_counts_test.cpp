// The connections counted per address and per network: on IPv6 a flood can give every
// connection an address of its own, so only its /64 and /48 bound it; IPv4 neighbours share a
// /24. Each group has its own limit, and what a connection took is given back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_counts.h"

namespace ku_score_server {
namespace {

TEST(ConnectionCountsTest, EachAddressAndEachOfItsNetworksHasItsLimit) {
  const ConnectionLimits limits{/*per_address=*/2, /*per_v4_network=*/3, /*per_v6_network=*/3,
                                /*per_v6_site=*/4};
  const struct {
    const char* what;
    std::vector<std::string> held;
    std::string next;
    bool taken;
    std::string over;
  } cases[] = {
      {"an address at its limit", {"10.0.0.1", "10.0.0.1"}, "10.0.0.1", false, "10.0.0.1"},
      {"a neighbour beside it", {"10.0.0.1", "10.0.0.1"}, "10.0.0.2", true, ""},
      {"a /24 at its limit", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "10.0.0.4", false,
       "10.0.0.0/24"},
      {"the next /24", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "10.0.1.1", true, ""},
      {"a /64 of fresh addresses", {"2001:db8:0:1::1", "2001:db8:0:1::2", "2001:db8:0:1::3"},
       "2001:db8:0:1::4", false, "2001:db8:0:1::/64"},
      {"a /48 of fresh /64s",
       {"2001:db8:0:1::1", "2001:db8:0:2::1", "2001:db8:0:3::1", "2001:db8:0:4::1"},
       "2001:db8:0:5::1", false, "2001:db8:0::/48"},
      {"the next /48",
       {"2001:db8:0:1::1", "2001:db8:0:2::1", "2001:db8:0:3::1", "2001:db8:0:4::1"},
       "2001:db8:1::1", true, ""},
  };
  for (const auto& c : cases) {
    ConnectionCounts counts(limits);
    std::vector<ConnectionCounts::Counted> held(c.held.size());
    ConnectionCounts::Over over;
    for (size_t i = 0; i < c.held.size(); ++i) {
      ASSERT_TRUE(counts.Take(c.held[i], &held[i], &over)) << c.what << ": " << c.held[i];
    }
    ConnectionCounts::Counted next;
    EXPECT_EQ(counts.Take(c.next, &next, &over), c.taken) << c.what;
    if (c.taken) continue;
    EXPECT_EQ(over.group, c.over) << c.what;
    EXPECT_EQ(over.network, c.over != c.next) << c.what;
    EXPECT_TRUE(next.empty()) << c.what;
    // One given back makes room again, in whichever group was full.
    counts.Give(&held.back());
    EXPECT_TRUE(held.back().empty());
    EXPECT_TRUE(counts.Take(c.next, &next, &over)) << c.what;
  }
}

TEST(ConnectionCountsTest, ZeroIsNoLimitAndARefusalCountsNothing) {
  ConnectionCounts unlimited(ConnectionLimits{});
  std::vector<ConnectionCounts::Counted> held(1000);
  ConnectionCounts::Over over;
  for (auto& h : held) ASSERT_TRUE(unlimited.Take("2001:db8::1", &h, &over));

  // A refusal by the /64 must not have counted the address or the /48 meanwhile: once the /64
  // has room, the /48's limit still holds exactly.
  ConnectionCounts counts(ConnectionLimits{0, 0, 1, 2});
  ConnectionCounts::Counted a, b, c, d;
  ASSERT_TRUE(counts.Take("2001:db8:0:1::1", &a, &over));
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(counts.Take("2001:db8:0:1::2", &b, &over));
  EXPECT_TRUE(counts.Take("2001:db8:0:2::1", &c, &over));
  EXPECT_FALSE(counts.Take("2001:db8:0:3::1", &d, &over));
  EXPECT_EQ(over.group, "2001:db8:0::/48");
}

}  // namespace
}  // namespace ku_score_server
