// The hashing queue's order and its displacement, watched on one worker held busy by a first
// job: turns across addresses, failing addresses behind the others, a full queue making room for
// a better-standing newcomer, and a cancelled job never run. These addresses are names, each its
// own network; queue_standing_test.cpp holds the order across networks.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <memory>
#include <chrono>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "blocked_pool.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

class WorkerPoolTest : public test::BlockedPoolTest {
 protected:
  using BlockedPoolTest::Submit;
  bool Submit(uint64_t id, const std::string& address, size_t failures, const std::string& name) {
    return Submit(id, WorkerPool::Ticket{address, failures > 0}, name);
  }
  // Every Done until count of them have come, as the serve loop reads them.
  std::vector<WorkerPool::Done> Collect(size_t count) { return test::Collect(*pool_, count); }
};

TEST_F(WorkerPoolTest, AddressesTakeTurnsAndFailingOnesWaitBehind) {
  Start(16);
  // "a" queues a backlog; the first jobs of "b" and "c" come after it but run before its second.
  // "f" failed lately: even its first job waits behind everyone else's.
  ASSERT_TRUE(Submit(1, "f", 3, "f1"));
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(Submit(10 + i, "a", 0, "a" + std::to_string(i)));
  ASSERT_TRUE(Submit(21, "b", 0, "b1"));
  ASSERT_TRUE(Submit(22, "b", 0, "b2"));
  ASSERT_TRUE(Submit(31, "c", 0, "c1"));
  Release();
  const std::vector<WorkerPool::Done> done = Collect(8);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "f1"}));
  ASSERT_EQ(done.size(), 8u);
  EXPECT_EQ(done.front().id, 0u);
  EXPECT_EQ(done.front().reply, "blocker");
  for (const WorkerPool::Done& d : done) EXPECT_FALSE(d.dropped) << d.id;
}

TEST_F(WorkerPoolTest, AFullQueueMakesRoomOnlyForANewcomerThatStandsBetter) {
  Start(3);
  ASSERT_TRUE(Submit(1, "a", 2, "a1"));
  ASSERT_TRUE(Submit(2, "a", 2, "a2"));
  ASSERT_TRUE(Submit(3, "b", 2, "b1"));
  // A player whose checks have not failed takes the place of the worst address's last job.
  ASSERT_TRUE(Submit(4, "p", 0, "p1"));
  // Another failing address with one job, whose name failed lately too, stands worse than "a"
  // or "b" now: refused.
  EXPECT_FALSE(Submit(5, {"c", true, false, true}, "c1"));
  // The player's second job still stands better than a failing address's only one; of "a" and
  // "b", the one that queued later gives way.
  EXPECT_TRUE(Submit(6, "p", 0, "p2"));
  // Among addresses that do not fail, one with fewer jobs waiting displaces one with more (when
  // all have one, a newcomer ties them: see QueueTiesTest).
  EXPECT_TRUE(Submit(7, "q", 0, "q1"));
  EXPECT_TRUE(Submit(8, "r", 0, "r1"));
  // Nor does a second job of an address displace the first job of another.
  EXPECT_FALSE(Submit(10, "r", 0, "r2"));
  std::vector<WorkerPool::Done> done = Collect(4);
  ASSERT_EQ(done.size(), 4u);
  const std::vector<std::pair<uint64_t, bool>> dropped = {{2, true}, {3, true}, {1, true}, {6, true}};
  for (size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(std::make_pair(done[i].id, done[i].dropped), dropped[i]) << i;
  }
  Release();
  done = Collect(4);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"p1", "q1", "r1"}));
}

TEST_F(WorkerPoolTest, ACancelledJobNeverRunsAndGivesNoReply) {
  Start(4);
  ASSERT_TRUE(Submit(1, "a", 0, "a1"));
  ASSERT_TRUE(Submit(2, "a", 0, "a2"));
  ASSERT_TRUE(Submit(3, "b", 0, "b1"));
  pool_->Cancel(1);
  pool_->Cancel(99);  // unknown: nothing happens
  // The cancelled job's room is free again: two more fit in the queue of 4.
  ASSERT_TRUE(Submit(4, "c", 0, "c1"));
  ASSERT_TRUE(Submit(5, "d", 0, "d1"));
  Release();
  const std::vector<WorkerPool::Done> done = Collect(5);
  // With a1 gone, a2 is the only job of "a" waiting, and takes the first turn of "a".
  EXPECT_EQ(Ran(), (std::vector<std::string>{"a2", "b1", "c1", "d1"}));
  for (const WorkerPool::Done& d : done) EXPECT_NE(d.id, 1u);
}

// A job the pool drops unrun is destroyed only once the pool's lock is let go: what it holds
// (a check's reservation) may take other locks as it goes, and the lock order is the pool's
// first. Here each dropped job's destructor has another thread call the pool, which must not
// have to wait for it.
TEST_F(WorkerPoolTest, JobsDroppedUnrunAreDestroyedOutsideThePoolsLock) {
  std::atomic<int> free_calls{0}, destroyed{0};
  struct CallsThePool {
    WorkerPool* pool;
    std::atomic<int>* free_calls;
    std::atomic<int>* destroyed;
    ~CallsThePool() {
      auto called = std::make_shared<std::promise<void>>();
      std::future<void> done = called->get_future();
      std::thread([pool = pool, called] {
        pool->Cancel(UINT64_MAX - 1);
        called->set_value();
      }).detach();
      if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready) ++*free_calls;
      ++*destroyed;
    }
  };
  const auto job = [&] {
    auto held = std::make_shared<CallsThePool>(pool_.get(), &free_calls, &destroyed);
    return [held] { return std::string("never"); };
  };
  Start(1);
  ASSERT_TRUE(pool_->TrySubmit(1, {"a", true}, job()));         // displaced by the next
  ASSERT_TRUE(pool_->TrySubmit(2, {"b"}, job()));               // cancelled
  EXPECT_FALSE(pool_->TrySubmit(3, {"c", true}, job()));        // refused
  pool_->Cancel(2);
  ASSERT_TRUE(pool_->TrySubmit(4, {"d"}, job()));               // dropped at the stop
  Release();
  // The stop may find job 4 taken already: then it ran, and was destroyed after running.
  pool_.reset();
  EXPECT_EQ(destroyed, 4);
  EXPECT_EQ(free_calls, destroyed);
}

// Of two workers only one runs jobs of failing addresses: the other stays free for a player,
// whose job runs at once while the failing ones wait for the first.
TEST(WorkerPoolFailingTest, AWorkerStaysFreeForAddressesThatDoNotFail) {
  WorkerPool pool(2, 8);
  ASSERT_TRUE(pool.ok());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> ran;
  const auto job = [&](const std::string& name, bool blocks) {
    return [&, name, blocks] {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(name);
      }
      if (blocks) released.wait();
      return name;
    };
  };
  ASSERT_TRUE(pool.TrySubmit(1, {"f", true}, job("f1", true)));
  ASSERT_TRUE(pool.TrySubmit(2, {"g", true}, job("g1", false)));
  ASSERT_TRUE(pool.TrySubmit(3, {"p"}, job("p1", false)));
  pollfd p{pool.wake_fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10'000), 1);
  std::vector<WorkerPool::Done> done = pool.TakeDone();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].reply, "p1");
  {
    // f1 holds the one worker failing addresses may have, so g1 has not started.
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "g1"), 0);
  }
  release.set_value();
  while (done.size() < 3 && poll(&p, 1, 10'000) == 1) {
    for (WorkerPool::Done& d : pool.TakeDone()) done.push_back(std::move(d));
  }
  EXPECT_EQ(done.size(), 3u);
}

// Without its wake descriptor the pool says so and starts no worker, so the server can refuse
// to start rather than leave every login waiting for a reply that never comes.
TEST(WorkerPoolStartTest, NoDescriptorLeftMeansNoPool) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every descriptor up to the limit taken: eventfd has none left.
    const rlimit few{8, 8};
    setrlimit(RLIMIT_NOFILE, &few);
    while (dup(0) >= 0) {
    }
    const WorkerPool pool(2, 4);
    _exit(pool.ok() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A job is started only when the time its lane's jobs took lately lets it end before its
// client's deadline; one that cannot is answered at once as dropped and late, unrun. A job that
// has waited less than a quarter of its time starts whatever the run time, so that a run time
// longer than every client's wait cannot stop the pool for good. The pool's clock is the test's:
// each job moves it on by the time it stands for.
TEST(WorkerPoolDeadlineTest, AJobThatCannotEndBeforeItsClientsDeadlineIsNotStarted) {
  using std::chrono::milliseconds;
  WorkerPool pool(1, 8);
  ASSERT_TRUE(pool.ok());
  std::mutex clock_mutex;
  WorkerPool::Clock::time_point now{};
  const auto at = [&] {
    const std::lock_guard<std::mutex> lock(clock_mutex);
    return now;
  };
  const auto pass = [&](milliseconds d) {
    const std::lock_guard<std::mutex> lock(clock_mutex);
    now += d;
  };
  pool.SetClock(at);
  const auto ticket = [&](const std::string& address, milliseconds within) {
    WorkerPool::Ticket t{address};
    t.answer_by = at() + within;
    return t;
  };
  std::atomic<int> runs{0};
  const auto taking = [&](milliseconds d, const std::string& name) {
    return [&, d, name] {
      ++runs;
      pass(d);
      return name;
    };
  };
  ASSERT_TRUE(pool.TrySubmit(1, {"10.1.0.1"}, taking(milliseconds(1000), "measured")));
  ASSERT_EQ(test::Collect(pool, 1).size(), 1u);
  EXPECT_EQ(pool.RunTime(WorkerPool::Lane::Hashing), milliseconds(1000));

  // Submits a job that holds the only worker until the returned promise is kept, then takes d;
  // returns once it runs.
  const auto hold = [&](uint64_t id, milliseconds d, const std::string& name) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::promise<void> running;
    std::future<void> started = running.get_future();
    EXPECT_TRUE(pool.TrySubmit(id, {"10." + std::to_string(id) + ".0.1"},
                               [&, released, running = std::make_shared<std::promise<void>>(
                                                std::move(running)), d, name] {
                                 running->set_value();
                                 released.wait();
                                 pass(d);
                                 return name;
                               }));
    started.wait();
    return release;
  };
  const auto release = hold(2, milliseconds(1000), "blocker");
  // At its start 500 ms are left of the first one's time, 3000 of the second's.
  ASSERT_TRUE(pool.TrySubmit(3, ticket("10.3.0.1", milliseconds(1500)),
                             taking(milliseconds(1000), "late")));
  ASSERT_TRUE(pool.TrySubmit(4, ticket("10.4.0.1", milliseconds(4000)),
                             taking(milliseconds(1000), "in time")));
  release->set_value();
  std::vector<std::pair<std::string, bool>> done;
  for (const WorkerPool::Done& d : test::Collect(pool, 3)) done.emplace_back(d.reply, d.late);
  EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{
                      {"blocker", false}, {"", true}, {"in time", false}}));
  EXPECT_EQ(runs, 2);
  // Fresh, with 800 ms for a job of 1000: it may be quicker, and nothing else would measure.
  ASSERT_TRUE(pool.TrySubmit(5, ticket("10.5.0.1", milliseconds(800)),
                             taking(milliseconds(100), "fresh")));
  const std::vector<WorkerPool::Done> fresh = test::Collect(pool, 1);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].reply, "fresh");
  // After the slow spell, one that waited a little of its 800 ms behind a short job still starts:
  // taken at a client's whole wait, a run time longer than it would judge every job that waited
  // at all late, for good.
  const auto release_short = hold(6, milliseconds(100), "short");
  ASSERT_TRUE(pool.TrySubmit(7, ticket("10.7.0.1", milliseconds(800)),
                             taking(milliseconds(100), "waited")));
  release_short->set_value();
  done.clear();
  for (const WorkerPool::Done& d : test::Collect(pool, 2)) done.emplace_back(d.reply, d.late);
  EXPECT_EQ(done, (std::vector<std::pair<std::string, bool>>{{"short", false}, {"waited", false}}));
}

// A job whose client's deadline has come when a worker could take it is never started, even
// when nothing measured says how long it would take.
TEST(WorkerPoolDeadlineTest, AJobWhoseDeadlineHasComeIsNeverStarted) {
  WorkerPool pool(1, 8);
  ASSERT_TRUE(pool.ok());
  const WorkerPool::Clock::time_point now{};
  pool.SetClock([now] { return now; });
  std::atomic<int> runs{0};
  for (const auto& [id, by] : {std::pair<uint64_t, WorkerPool::Clock::time_point>{1, now},
                               {2, now - std::chrono::milliseconds(1)}}) {
    WorkerPool::Ticket t{"10.1.0." + std::to_string(id)};
    t.answer_by = by;
    ASSERT_TRUE(pool.TrySubmit(id, t, [&runs] {
      ++runs;
      return std::string("ran");
    }));
  }
  const std::vector<WorkerPool::Done> done = test::Collect(pool, 2);
  ASSERT_EQ(done.size(), 2u);
  for (const WorkerPool::Done& d : done) EXPECT_TRUE(d.late) << d.id;
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace ku_score_server
