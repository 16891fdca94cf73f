// Which addresses, networks and names stand behind for failing: a network by the distinct
// addresses that failed in it, so that one player's typos never mark the neighbours; every mark
// for a minute after the failure that made it, as the server's README says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "failure_room.h"
#include "game_requests.h"
#include "loopback_client.h"
#include "quiet_server.h"
#include "score_server.h"

namespace ku_score_server {
namespace {

using std::chrono::seconds;

TEST(RecentFailuresTest, AKeyFailsFromEnoughDistinctSourcesWithinTheWindow) {
  RecentFailures network(3, seconds(60));
  const auto t0 = RecentFailures::Clock::now();
  // One source failing often is one source.
  for (int i = 0; i < 8; ++i) network.Note("10.1.0.0/24", "10.1.0.1", t0 + seconds(i));
  EXPECT_FALSE(network.Failing("10.1.0.0/24", t0 + seconds(8)));
  network.Note("10.1.0.0/24", "10.1.0.2", t0 + seconds(10));
  EXPECT_FALSE(network.Failing("10.1.0.0/24", t0 + seconds(10)));
  network.Note("10.1.0.0/24", "10.1.0.3", t0 + seconds(20));
  EXPECT_TRUE(network.Failing("10.1.0.0/24", t0 + seconds(20)));
  // Until a minute after the oldest of the three latest sources' failures (10.1.0.1 at 7 s).
  EXPECT_TRUE(network.Failing("10.1.0.0/24", t0 + seconds(66)));
  EXPECT_FALSE(network.Failing("10.1.0.0/24", t0 + seconds(67)));
  EXPECT_FALSE(network.Failing("10.2.0.0/24", t0 + seconds(20)));

  RecentFailures address(1, seconds(60));
  for (int i = 0; i < 8; ++i) address.Note("10.1.0.1", "10.1.0.1", t0);
  EXPECT_TRUE(address.Failing("10.1.0.1", t0 + seconds(59)));
  // Eight failures mark it no longer than one does.
  EXPECT_FALSE(address.Failing("10.1.0.1", t0 + seconds(60)));
}

TEST(RecentFailuresTest, KeysAMinuteOldAreForgotten) {
  // 20,000 names failing one every 10 ms, so that about 6,000 of them failed within any minute:
  // those older are forgotten as the table grows, and it stays far below the names seen.
  RecentFailures names(1, seconds(60));
  const auto t0 = RecentFailures::Clock::now();
  size_t most = 0;
  for (int i = 0; i < 20000; ++i) {
    names.Note("name" + std::to_string(i), "10.1.0.1", t0 + std::chrono::milliseconds(10 * i));
    most = std::max(most, names.keys());
  }
  EXPECT_LT(most, 13000u);
  EXPECT_TRUE(names.Failing("name19999", t0 + seconds(200)));
}

// Through the server: one player's three typos from one address put that address behind, not
// its /24; three addresses of the /24 failing put the whole /24 behind, and so do three /64s of
// one IPv6 /48 for that site.
TEST(RecentFailuresTest, OnePlayersTyposMarkTheirAddressAndNotTheirNetwork) {
  ScoreServer server;
  test::OpenQuietServer(&server);
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  ASSERT_TRUE(server.AddAccount("Wren", "secret"));
  const auto fail = [&](const std::string& peer) {
    EXPECT_EQ(test::StatusOf(
                  server.Answer(test::GameRequest(test::LoginPath("Kestrel", "typo")), peer)),
              403);
  };
  const auto ticket = [&](const std::string& peer) {
    return server.Route(test::GameRequest(test::LoginPath("Wren", "secret")), peer).ticket;
  };
  for (int i = 0; i < 3; ++i) fail("10.1.0.1");
  EXPECT_TRUE(ticket("10.1.0.1").address_failing);
  EXPECT_FALSE(ticket("10.1.0.2").network_failing);
  fail("10.1.0.2");
  fail("10.1.0.3");
  EXPECT_TRUE(ticket("10.1.0.4").network_failing);
  EXPECT_FALSE(ticket("10.1.0.4").address_failing);
  for (const char* peer : {"2001:db8:5:1::1", "2001:db8:5:2::1", "2001:db8:5:3::1"}) fail(peer);
  // The site fails, apart from its /64s, none of which failed from three addresses.
  const WorkerPool::Ticket site = ticket("2001:db8:5:4::1");
  EXPECT_TRUE(site.site_failing);
  EXPECT_FALSE(site.network_failing);
  EXPECT_FALSE(ticket("2001:db8:6:1::1").site_failing);
  EXPECT_TRUE(server.NetworkFailing("2001:db8:5::/48"));
  // An IPv4 network is its own site.
  EXPECT_TRUE(ticket("10.1.0.4").site_failing);
}

// A failed check marks its address, its network and the name for a minute by the server's own
// clock, not for longer.
TEST(RecentFailuresTest, TheServersMarksLastAMinute) {
  ScoreServer server;
  test::OpenQuietServer(&server);
  auto now = RecentFailures::Clock::now();
  server.SetClock([&now] { return now; });
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  for (const char* peer : {"10.1.0.1", "10.1.0.2", "10.1.0.3"}) {
    ASSERT_EQ(test::StatusOf(server.Answer(
                  test::GameRequest(test::LoginPath("Kestrel", "typo")), peer)),
              403);
  }
  const auto ticket = [&] {
    return server.Route(test::GameRequest(test::LoginPath("Kestrel", "secret")), "10.1.0.3")
        .ticket;
  };
  const auto start = now;
  for (const auto& [after, failing] : {std::pair{seconds(59), true}, {seconds(61), false}}) {
    now = start + after;
    const WorkerPool::Ticket t = ticket();
    EXPECT_EQ(t.address_failing, failing) << after.count() << " s";
    EXPECT_EQ(t.network_failing, failing) << after.count() << " s";
    EXPECT_EQ(t.name_failing, failing) << after.count() << " s";
  }
}

}  // namespace
}  // namespace ku_score_server
