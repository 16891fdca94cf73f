// The hashing queue's standing per network: turns by network before address, so a flood rotating
// over a network's addresses stands as one client; room made for a player by that network's
// backlog; failing networks behind, names guessed lately giving way within their turn; a
// quarter of the workers kept from failing networks' jobs; and the database lane, which no hash
// holds up.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocked_pool.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

using Lane = WorkerPool::Lane;

using test::Collect;

class QueueStandingTest : public test::BlockedPoolTest {};

TEST_F(QueueStandingTest, NetworksTakeTurnsBeforeTheirAddresses) {
  Start(32);
  // Two floods rotating over the addresses of their networks, each address seen once, then a
  // player of a third network: each flood stands as one client, so the player's first job comes
  // before their second ones.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(Submit(10 + i, {"10.1.0." + std::to_string(i)}, "f" + std::to_string(i)));
    ASSERT_TRUE(Submit(20 + i, {"10.2.0." + std::to_string(i)}, "g" + std::to_string(i)));
  }
  ASSERT_TRUE(Submit(31, {"10.3.0.9"}, "p1"));
  // IPv6 networks are /64 within a site's /48: a rotation over one is one client too, its
  // site's other /64 waits for the site's next turn, and an IPv4 address written in IPv6 is
  // its network's.
  ASSERT_TRUE(Submit(41, {"2001:db8:0:1::1"}, "v1"));
  ASSERT_TRUE(Submit(42, {"2001:db8:0:1:ffff::2"}, "v2"));
  ASSERT_TRUE(Submit(43, {"2001:db8:0:2::1"}, "w1"));
  ASSERT_TRUE(Submit(14, {"::ffff:10.1.0.77"}, "f4"));
  Release();
  Collect(*pool_, 12);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"f1", "g1", "p1", "v1", "f2", "g2", "w1", "f3",
                                             "g3", "v2", "f4"}));
}

TEST_F(QueueStandingTest, AddressesOfOneNetworkTakeTurnsWithinItsTurn) {
  Start(32);
  // One address's backlog, a neighbour's one job and another network's: the other network is
  // served before the neighbour, the neighbour before the backlog's second job.
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Submit(i, {"10.1.0.1"}, "a" + std::to_string(i)));
  ASSERT_TRUE(Submit(4, {"10.1.0.2"}, "b1"));
  ASSERT_TRUE(Submit(5, {"10.5.0.1"}, "c1"));
  Release();
  Collect(*pool_, 6);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a1", "c1", "b1", "a2", "a3"}));
}

TEST_F(QueueStandingTest, FailingNetworksStandBehindAndGuessedNamesGiveWayInTheirTurn) {
  Start(32);
  // Queued before its network was known to fail: it stands behind with the rest of its network.
  ASSERT_TRUE(Submit(1, {"10.1.0.2"}, "stale"));
  ASSERT_TRUE(Submit(2, {"10.1.0.1", false, true, true}, "flood"));
  // An address that failed puts only itself behind, not its neighbour.
  ASSERT_TRUE(Submit(3, {"10.4.0.2"}, "neighbour"));
  ASSERT_TRUE(Submit(4, {"10.4.0.1", true}, "slip"));
  // Of two networks' first turns, the name that failed lately gives way.
  ASSERT_TRUE(Submit(5, {"10.2.0.1", false, false, true}, "guessed"));
  ASSERT_TRUE(Submit(6, {"10.3.0.1"}, "player"));
  Release();
  Collect(*pool_, 7);
  // Behind them, the failing ones take turns by network too.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"neighbour", "player", "guessed", "stale", "slip",
                                             "flood"}));
}

// A guessed name gives way only within its turn: a network never served yet comes before one
// that has had its turn, whatever names their jobs check.
TEST_F(QueueStandingTest, AGuessedNameWaitsOnlyWithinItsTurn) {
  Start(8);
  ASSERT_TRUE(Submit(1, {"10.1.0.1"}, "served"));
  ASSERT_TRUE(Submit(2, {"10.1.0.2"}, "backlog"));
  ASSERT_TRUE(Submit(3, {"10.2.0.1", false, false, true}, "guessed"));
  Release();
  Collect(*pool_, 4);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"served", "guessed", "backlog"}));
}

// A ticket saying its IPv6 site fails puts behind the jobs waiting from the site's other /64s,
// as a failing IPv4 /24 does its addresses'.
TEST_F(QueueStandingTest, AFailingSitePutsItsOtherNetworksBehind) {
  Start(8);
  ASSERT_TRUE(Submit(1, {"2001:db8:7:1::1"}, "stale"));
  WorkerPool::Ticket failing{"2001:db8:7:2::1"};
  failing.site_failing = true;
  ASSERT_TRUE(Submit(2, failing, "flood"));
  ASSERT_TRUE(Submit(3, {"2001:db8:8:1::1"}, "player"));
  Release();
  Collect(*pool_, 4);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"player", "stale", "flood"}));
}

TEST_F(QueueStandingTest, AFullQueueMakesRoomFromTheNetworkThatStandsWorst) {
  Start(4);
  // A rotating flood fills the queue, no address of it seen twice and none failing yet.
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Submit(i, {"10.1.0." + std::to_string(i)}, "f"));
  ASSERT_TRUE(Submit(4, {"10.4.0.1"}, "g"));
  // A player of another network takes the place of the flood network's last job.
  EXPECT_TRUE(Submit(5, {"10.2.0.1"}, "p1"));
  // The player's neighbour stands as their network, with one job waiting already, and its name
  // was guessed lately: worse than the flood's network now.
  EXPECT_FALSE(Submit(6, {"10.2.0.2", false, false, true}, "p2"));
  // A failing network's job displaces nobody who stands better.
  EXPECT_FALSE(Submit(7, {"10.3.0.1", true}, "h"));
  EXPECT_TRUE(Submit(8, {"10.6.0.1"}, "q"));
  const std::vector<WorkerPool::Done> done = Collect(*pool_, 2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, 3u);
  EXPECT_EQ(done[1].id, 2u);
  for (const WorkerPool::Done& d : done) EXPECT_TRUE(d.dropped) << d.id;
  Release();
  Collect(*pool_, 5);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"f", "g", "p1", "q"}));
}

TEST_F(QueueStandingTest, ATicketTurnedAwayStillMarksItsNetworkFailing) {
  Start(2);
  // Queued before their network was known to fail, when nothing told them from a player's.
  ASSERT_TRUE(Submit(1, {"10.1.0.1"}, "stale"));
  ASSERT_TRUE(Submit(2, {"10.4.0.1"}, "other"));
  // The flood's next ticket knows (and guesses a name): it finds no room, but its network's jobs
  // stand behind now...
  EXPECT_FALSE(Submit(3, {"10.1.0.9", false, true, true}, "flood"));
  // ...so a player of another network takes the place of the stale job.
  EXPECT_TRUE(Submit(4, {"10.2.0.1"}, "player"));
  const std::vector<WorkerPool::Done> done = Collect(*pool_, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 1u);
  Release();
  Collect(*pool_, 3);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"other", "player"}));
}

// No ticket of the stale jobs' network comes again (a flood's clients may all have moved on to
// other networks), but the pool asks whether it fails now.
TEST(QueueFailingNetworksTest, AFullQueueAsksWhichNetworksFailNow) {
  WorkerPool pool(1, 2);
  ASSERT_TRUE(pool.ok());
  pool.SetFailingNetworks([](const std::string& network) { return network == "10.1.0.0/24"; });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> running;
  std::future<void> started = running.get_future();
  ASSERT_TRUE(pool.TrySubmit(1, {"10.9.0.1"}, [released, &running] {
    running.set_value();
    released.wait();
    return std::string("running");
  }));
  started.wait();
  const auto job = [] { return std::string("job"); };
  ASSERT_TRUE(pool.TrySubmit(2, {"10.1.0.1"}, job));
  ASSERT_TRUE(pool.TrySubmit(3, {"10.4.0.1"}, job));
  EXPECT_TRUE(pool.TrySubmit(4, {"10.2.0.1"}, job));
  std::vector<WorkerPool::Done> done = Collect(pool, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 2u);
  EXPECT_TRUE(done[0].dropped);
  release.set_value();
  done = Collect(pool, 3);
  EXPECT_EQ(done.size(), 3u);
}

TEST_F(QueueStandingTest, WithinItsNetworkAnAddressThatStandsBetterMakesRoom) {
  Start(2);
  ASSERT_TRUE(Submit(1, {"10.7.0.1", true}, "x1"));
  ASSERT_TRUE(Submit(2, {"10.7.0.1", true}, "x2"));
  // The failing address's neighbours are players: each takes the place of its last job...
  EXPECT_TRUE(Submit(3, {"10.7.0.2"}, "n2"));
  EXPECT_TRUE(Submit(4, {"10.7.0.3"}, "n3"));
  // ...but a failing neighbour takes the place of neither.
  EXPECT_FALSE(Submit(5, {"10.7.0.4", true}, "n4"));
  const std::vector<WorkerPool::Done> done = Collect(*pool_, 2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, 2u);
  EXPECT_EQ(done[1].id, 1u);
  Release();
  Collect(*pool_, 3);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"n2", "n3"}));
}

// A flood from failing networks runs on all but a quarter of the workers (at least one kept
// when there are two or more): a player's job runs while every flood job blocks, even when the
// flood guesses the player's name (the name is the player's as much as the flood's; the
// network is not).
TEST(QueueKeptWorkerTest, AFailingFloodLeavesAQuarterOfTheWorkersToPlayers) {
  struct Case {
    size_t workers;
    int flood_running;
  };
  for (const Case c : {Case{1, 1}, {2, 1}, {3, 2}, {4, 3}, {8, 6}}) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers");
    WorkerPool pool(c.workers, 16);
    ASSERT_TRUE(pool.ok());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    for (uint64_t i = 1; i <= 8; ++i) {
      const WorkerPool::Ticket ticket{"10.1.0." + std::to_string(i), i % 2 == 0, i % 2 == 1,
                                      true};
      ASSERT_TRUE(pool.TrySubmit(i, ticket, [&started, released] {
        ++started;
        released.wait();
        return std::string("flood");
      }));
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started < c.flood_running && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(started, c.flood_running) << "the flood's jobs did not start";
    // Time for a kept worker to take a flood job, were it allowed to.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(started, c.flood_running) << "the flood runs on a kept worker";
    ASSERT_TRUE(pool.TrySubmit(9, {"10.9.0.1", false, false, true},
                               [] { return std::string("player"); }));
    if (c.workers > 1) {
      std::vector<WorkerPool::Done> done = Collect(pool, 1);
      ASSERT_EQ(done.size(), 1u) << "the player's job did not run beside the flood";
      EXPECT_EQ(done[0].reply, "player");
    }
    release.set_value();
    EXPECT_EQ(Collect(pool, c.workers > 1 ? 8 : 9).size(), c.workers > 1 ? 8u : 9u);
  }
}

// A job of the database lane runs while every hashing worker is busy and the hashing queue is
// full: the lane has its thread and its room of its own.
TEST(QueueDatabaseLaneTest, DatabaseWorkNeverWaitsBehindHashesNorForTheirRoom) {
  WorkerPool pool(1, 2);
  ASSERT_TRUE(pool.ok());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> running;
  std::future<void> started = running.get_future();
  ASSERT_TRUE(pool.TrySubmit(1, {"10.1.0.1"}, [released, &running] {
    running.set_value();
    released.wait();
    return std::string("hash");
  }));
  started.wait();
  const auto hash = [released] {
    released.wait();
    return std::string("hash");
  };
  ASSERT_TRUE(pool.TrySubmit(2, {"10.1.0.2"}, hash));
  ASSERT_TRUE(pool.TrySubmit(3, {"10.1.0.3"}, hash));
  EXPECT_FALSE(pool.TrySubmit(4, {"10.1.0.3"}, hash)) << "the hashing queue is not full";
  for (uint64_t id = 5; id <= 6; ++id) {
    ASSERT_TRUE(pool.TrySubmit(id, {"10.1.0.5", false, false, false, Lane::Database},
                               [] { return std::string("stored"); }));
  }
  std::vector<WorkerPool::Done> done = Collect(pool, 2);
  ASSERT_EQ(done.size(), 2u) << "the database lane waited behind the hashes";
  for (const WorkerPool::Done& d : done) EXPECT_EQ(d.reply, "stored");
  release.set_value();
  done = Collect(pool, 3);
  EXPECT_EQ(done.size(), 3u);
}

// Returning players (a name checked from one of its own networks) run before everyone, but hold
// at most three quarters of the room: past it a returning job stands as a newcomer's does, and
// is refused like one (here its site would hold two jobs where the one it would replace holds
// one). Nothing waits beyond the room.
TEST_F(QueueStandingTest, ReturningPlayersGoFirstWithinTheirShareOfTheRoom) {
  Start(5);
  ASSERT_TRUE(Submit(1, {"2001:db8:1:1::1"}, "x"));
  ASSERT_TRUE(Submit(2, {"2001:db8:1:2::1"}, "y"));
  ASSERT_TRUE(Submit(3, {"10.3.0.1"}, "z"));
  ASSERT_TRUE(Submit(4, {.address = "10.4.0.1", .returning = true}, "r1"));
  ASSERT_TRUE(Submit(5, {.address = "10.5.0.1", .returning = true}, "r2"));
  EXPECT_TRUE(Submit(6, {.address = "10.6.0.1", .returning = true}, "r3"));
  EXPECT_FALSE(Submit(7, {.address = "2001:db8:1:1::5", .returning = true}, "r4"));
  const std::vector<WorkerPool::Done> done = Collect(*pool_, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, 2u);
  Release();
  Collect(*pool_, 6);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"r1", "r2", "r3", "x", "z"}));
}

// While others wait, returning players take seven turns in a row at most: a flood holding
// returning standings never takes every turn.
TEST_F(QueueStandingTest, ReturningPlayersLeaveEveryEighthTurnToOthers) {
  Start(16);
  ASSERT_TRUE(Submit(1, {"10.1.0.1"}, "p"));
  ASSERT_TRUE(Submit(2, {"10.9.0.1", true}, "failing"));
  std::vector<std::string> expected;
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "r" + std::to_string(i);
    ASSERT_TRUE(Submit(10 + i, {.address = "10.2." + std::to_string(i) + ".1", .returning = true},
                       name));
    expected.push_back(name);
    if (i == 7) expected.push_back("p");
  }
  expected.push_back("failing");
  Release();
  Collect(*pool_, 12);
  EXPECT_EQ(Ran(), expected);
}

TEST_F(QueueStandingTest, AReturningPlayerQueuedLastRunsFirst) {
  Start(8);
  ASSERT_TRUE(Submit(1, {"10.1.0.1"}, "newcomer"));
  ASSERT_TRUE(Submit(2, {"10.2.0.1"}, "another"));
  ASSERT_TRUE(Submit(3, {.address = "10.1.0.2", .returning = true}, "returning"));
  Release();
  Collect(*pool_, 4);
  // Its network has had its turn then: the other network's comes first.
  EXPECT_EQ(Ran(), (std::vector<std::string>{"returning", "another", "newcomer"}));
}

// Of a newcomer and queued jobs that stand alike, which one gives way is drawn at random: the
// newcomer is not the one refused every time for coming last, nor is it never refused.
TEST_F(QueueStandingTest, OfJobsThatStandAlikeTheOneDroppedIsDrawn) {
  Start(1);
  ASSERT_TRUE(Submit(1, {"10.0.0.1"}, "first"));
  constexpr int kRounds = 400;
  int refused = 0;
  uint64_t waiting = 1;
  for (int i = 2; i < kRounds + 2; ++i) {
    const std::string address = "10." + std::to_string(i / 256 + 1) + "." +
                                std::to_string(i % 256) + ".1";
    if (!Submit(static_cast<uint64_t>(i), {address}, "later")) {
      ++refused;
      continue;
    }
    const std::vector<WorkerPool::Done> done = Collect(*pool_, 1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].dropped);
    EXPECT_EQ(done[0].id, waiting) << "not the job the newcomer tied with";
    waiting = static_cast<uint64_t>(i);
  }
  // Even odds: 200 expected, and 120 or 280 lie eight deviations away.
  EXPECT_GT(refused, 120);
  EXPECT_LT(refused, 280);
}

// An IPv6 flood with one address in each of many /64s of one /48 stands as that one site: a
// player of another site comes right after the flood's first job, not behind its every /64.
TEST_F(QueueStandingTest, TheSlash64sOfOneSiteStandAsOne) {
  Start(32);
  for (int i = 1; i <= 12; ++i) {
    char address[48];
    std::snprintf(address, sizeof address, "2001:db8:7:%x::1", i);
    ASSERT_TRUE(Submit(static_cast<uint64_t>(i), {address}, "flood"));
  }
  ASSERT_TRUE(Submit(20, {"2001:db8:8:1::1"}, "player"));
  Release();
  Collect(*pool_, 14);
  const std::vector<std::string> ran = Ran();
  ASSERT_EQ(ran.size(), 13u);
  EXPECT_EQ(ran[1], "player");
}

// The workers kept from failing jobs count a job as failing by what its groups are marked
// since it was queued, not by its ticket alone: a network marked after its jobs queued still
// leaves the fourth of four workers to a player, whether those jobs stood as newcomers' or as
// returning players'.
TEST(QueueKeptWorkerTest, JobsMarkedFailingAfterTheyQueuedStayOffTheKeptWorker) {
  for (const bool returning : {false, true}) {
    SCOPED_TRACE(returning ? "returning" : "newcomers");
    WorkerPool pool(4, 16);
    ASSERT_TRUE(pool.ok());
    std::promise<void> release_busy, release_flood;
    std::shared_future<void> busy_released = release_busy.get_future().share();
    std::shared_future<void> flood_released = release_flood.get_future().share();
    std::atomic<int> busy{0}, flood{0};
    for (uint64_t i = 1; i <= 4; ++i) {
      ASSERT_TRUE(pool.TrySubmit(i, {"10.9." + std::to_string(i) + ".1"}, [&busy, busy_released] {
        ++busy;
        busy_released.wait();
        return std::string("busy");
      }));
    }
    const auto await = [](const std::atomic<int>& count, int want) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (count < want && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return count >= want;
    };
    ASSERT_TRUE(await(busy, 4));
    // Queued as players, then their network is known to fail.
    for (uint64_t i = 5; i <= 8; ++i) {
      const WorkerPool::Ticket ticket{.address = "10.1.0." + std::to_string(i),
                                      .returning = returning};
      ASSERT_TRUE(pool.TrySubmit(i, ticket, [&flood, flood_released] {
        ++flood;
        flood_released.wait();
        return std::string("flood");
      }));
    }
    ASSERT_TRUE(
        pool.TrySubmit(9, {"10.1.0.9", false, true}, [] { return std::string("marking"); }));
    release_busy.set_value();
    ASSERT_TRUE(await(flood, 3));
    // Time for a fourth worker to take a flood job, were it allowed to.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(flood, 3) << "every worker runs the flood";
    ASSERT_TRUE(pool.TrySubmit(10, {"10.2.0.1"}, [] { return std::string("player"); }));
    std::vector<WorkerPool::Done> done;
    while (done.empty() || done.back().reply != "player") {
      const std::vector<WorkerPool::Done> more = Collect(pool, 1);
      if (more.empty()) break;
      done.insert(done.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().reply, "player") << "the player's job did not run beside the flood";
    release_flood.set_value();
    Collect(pool, 5);
  }
}

// The returning players' share of the room counts the jobs waiting now, not those of the
// server's life: after more of them than the share have passed one at a time, a returning job
// queued behind a newcomer's still runs first.
TEST(QueueReturningRoomTest, TheShareCountsOnlyTheJobsWaitingNow) {
  WorkerPool pool(1, 8);
  ASSERT_TRUE(pool.ok());
  for (uint64_t i = 1; i <= 12; ++i) {
    ASSERT_TRUE(pool.TrySubmit(i, {.address = "10.1.0.1", .returning = true},
                               [] { return std::string("passed"); }));
    ASSERT_EQ(Collect(pool, 1).size(), 1u);
  }
  // One more through a cancel, the other way a job leaves the queue unrun.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> running;
  ASSERT_TRUE(pool.TrySubmit(20, {"10.9.0.1"}, [released, &running] {
    running.set_value();
    released.wait();
    return std::string("blocker");
  }));
  running.get_future().wait();
  ASSERT_TRUE(pool.TrySubmit(21, {.address = "10.1.0.1", .returning = true},
                             [] { return std::string("cancelled"); }));
  ASSERT_TRUE(pool.Cancel(21));
  ASSERT_TRUE(pool.TrySubmit(22, {"10.2.0.1"}, [] { return std::string("newcomer"); }));
  ASSERT_TRUE(pool.TrySubmit(23, {.address = "10.3.0.1", .returning = true},
                             [] { return std::string("returning"); }));
  release.set_value();
  std::vector<std::string> replies;
  for (const WorkerPool::Done& d : Collect(pool, 3)) replies.push_back(d.reply);
  EXPECT_EQ(replies, (std::vector<std::string>{"blocker", "returning", "newcomer"}));
}

}  // namespace
}  // namespace ku_score_server
