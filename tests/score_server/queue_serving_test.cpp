// The queue's decisions as clients meet them through the real loop, in this process: a request
// whose job is displaced for a player's gets its 503, and a remembered player's upload is stored
// while every hashing worker is held and their queue is full. Held jobs stand for hashes that
// take long, so nothing here depends on how fast the machine hashes.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include <mutex>

#include "game_requests.h"
#include "http_message.h"
#include "listener.h"
#include "loopback_client.h"
#include "quiet_server.h"
#include "score_server.h"
#include "serve_loop.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::StatusOf;

// One hashing worker with room for one job waiting. Requests for "/hold" get a job that holds
// the worker until Release(); "/flood" a job of a failing address; everything else goes to the
// score server.
class QueueServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Open(":memory:", &error)) << error;
    server_.SetHashCost(1);
    server_.SetLimits(NoClientLimits());
    server_.SetLog([](const std::string&) {});
    ASSERT_TRUE(listener_.Listen("127.0.0.1", 0, &error)) << error;
    serving_ = std::thread([this] {
      const Router route = [this](const std::string& head, const std::string& peer) {
        return Route(head, peer);
      };
      Serve(listener_, route, &pool_, stop_, limits_, [this](const std::string& line) {
        const std::lock_guard<std::mutex> lock(lines_mutex_);
        lines_.push_back(line);
      });
    });
  }
  void TearDown() override {
    Release();
    stop_ = true;
    serving_.join();
  }
  Routed Route(const std::string& head, const std::string& peer) {
    ++routed_;
    Routed routed;
    if (head.rfind("GET /hold ", 0) == 0) {
      routed.job = [this] {
        if (!held_.exchange(true)) holding_.set_value();
        released_.wait();
        return Reply(200, "held");
      };
    } else if (head.rfind("GET /store ", 0) == 0) {
      // Database work that takes until Release().
      routed.job = [this] {
        ++stores_started_;
        released_.wait();
        return Reply(200, "stored");
      };
      routed.ticket.lane = WorkerPool::Lane::Database;
    } else if (head.rfind("GET /flood ", 0) == 0) {
      routed.job = [] { return Reply(403, "flood"); };
      routed.ticket.address_failing = true;
    } else {
      routed = server_.Route(head, peer);
    }
    return routed;
  }
  // A connection from from that has sent its request; its reply is read with Reply.
  int Send(const std::string& request, const std::string& from) {
    const int fd = test::ConnectTo("127.0.0.1", listener_.port(), from);
    const std::string bytes = request + "\r\n";
    if (fd >= 0) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
  }
  // Waits until the loop has routed count requests since the start: their jobs are queued.
  bool AwaitRouted(int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (routed_ < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return routed_ >= count;
  }
  // Holds the only worker, and fills the queue's one room behind it.
  void HoldTheWorkerAndFillTheQueue() {
    held_fd_ = Send("GET /hold HTTP/1.0\r\n", "127.0.0.2");
    ASSERT_EQ(holding_future_.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the held job did not start";
    queued_fd_ = Send("GET /hold HTTP/1.0\r\n", "127.0.0.3");
    ASSERT_TRUE(AwaitRouted(routed_before_ + 2)) << "the second request was not routed";
  }
  void Release() {
    if (!released_once_.exchange(true)) release_.set_value();
  }
  // Waits until the database thread has taken count of the "/store" jobs.
  bool AwaitStoresStarted(int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stores_started_ < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return stores_started_ >= count;
  }

  ScoreServer server_;
  ServeLimits limits_;
  Listener listener_;
  WorkerPool pool_{1, 1};
  std::atomic<bool> stop_{false};
  std::thread serving_;
  std::atomic<int> routed_{0};
  std::atomic<int> stores_started_{0};
  int routed_before_ = 0;
  std::atomic<bool> held_{false};
  std::promise<void> holding_;
  std::future<void> holding_future_ = holding_.get_future();
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
  std::atomic<bool> released_once_{false};
  std::mutex lines_mutex_;
  std::vector<std::string> lines_;
  int held_fd_ = -1;
  int queued_fd_ = -1;
};

TEST_F(QueueServingTest, ARequestWhoseJobIsDisplacedGetsItsBusyReply) {
  held_fd_ = Send("GET /hold HTTP/1.0\r\n", "127.0.0.2");
  ASSERT_EQ(holding_future_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A failing address's job waits in the only room; a player's login of another network takes
  // its place.
  const int flood = Send("GET /flood HTTP/1.0\r\n", "127.60.0.1");
  ASSERT_TRUE(AwaitRouted(2));
  const int player =
      Send(test::GameRequest(test::LoginPath("Wren", "secret")), "127.61.0.1");
  const test::Exchanged displaced = test::ReadToClose(flood);
  EXPECT_EQ(StatusOf(displaced.reply), 503) << displaced.reply;
  EXPECT_EQ(BodyOf(displaced.reply), "The server is busy; try again in a moment");
  EXPECT_TRUE(displaced.clean_close);
  Release();
  EXPECT_EQ(BodyOf(test::ReadToClose(player).reply).rfind("Welcome!|", 0), 0u);
  EXPECT_EQ(BodyOf(test::ReadToClose(held_fd_).reply), "held");
}

TEST_F(QueueServingTest, ARememberedPlayersUploadIsStoredWhileTheHashingQueueIsFull) {
  // Registered, so remembered: the upload needs no hash.
  const int login = Send(test::GameRequest(test::LoginPath("Wren", "secret")), "127.0.0.4");
  EXPECT_EQ(BodyOf(test::ReadToClose(login).reply).rfind("Welcome!|", 0), 0u);
  routed_before_ = routed_;
  HoldTheWorkerAndFillTheQueue();
  const int upload = Send(
      test::GameRequest(test::UploadPath("Wren", "secret", test::LocalRecord(70, "Wren"))),
      "127.0.0.4");
  const test::Exchanged stored = test::ReadToClose(upload);
  EXPECT_EQ(BodyOf(stored.reply), "Score received") << stored.reply;
  const int table = Send(test::GameRequest(test::TablePath("0")), "127.0.0.5");
  EXPECT_EQ(BodyOf(test::ReadToClose(table).reply).rfind("70|Wren|", 0), 0u);
  Release();
  EXPECT_EQ(BodyOf(test::ReadToClose(held_fd_).reply), "held");
  EXPECT_EQ(BodyOf(test::ReadToClose(queued_fd_).reply), "held");
}

// A request the database thread's queue has no room for is refused like one of the hashing
// queue, and the operator's line names the queue that was full.
TEST_F(QueueServingTest, AFullDatabaseQueueIsNamedInTheLog) {
  const int running = Send("GET /store HTTP/1.0\r\n", "127.0.0.2");
  ASSERT_TRUE(AwaitStoresStarted(1));
  const int queued = Send("GET /store HTTP/1.0\r\n", "127.0.0.3");
  ASSERT_TRUE(AwaitRouted(2));
  // From the queued job's own address, which it never displaces: a newcomer from elsewhere
  // would tie with it, and the one to go would be drawn.
  const int refused = Send("GET /store HTTP/1.0\r\n", "127.0.0.3");
  EXPECT_EQ(StatusOf(test::ReadToClose(refused).reply), 503);
  {
    const std::lock_guard<std::mutex> lock(lines_mutex_);
    EXPECT_EQ(lines_, (std::vector<std::string>{"database queue full (1 waiting): uploads of"
                                                " remembered players refused with 503 for now"}));
  }
  Release();
  EXPECT_EQ(BodyOf(test::ReadToClose(running).reply), "stored");
  EXPECT_EQ(BodyOf(test::ReadToClose(queued).reply), "stored");
}

// A job still waiting when its client's deadline for the reply has passed is answered 503 unrun
// the moment a worker could take it, and the operator's line says why. The pool's clock is put
// past the deadline once the worker is held, so that the loop's own deadlines, on the real
// clock, cannot come first.
class LateQueueServingTest : public QueueServingTest {
 protected:
  void SetUp() override {
    limits_.queue_ms = limits_.answer_ms = 60'000;
    pool_.SetClock([this] { return std::chrono::steady_clock::now() + ahead_.load(); });
    QueueServingTest::SetUp();
  }
  std::atomic<std::chrono::steady_clock::duration> ahead_{};
};

TEST_F(LateQueueServingTest, AJobPastItsDeadlineIsAnsweredBusyUnrun) {
  held_fd_ = Send("GET /hold HTTP/1.0\r\n", "127.0.0.2");
  ASSERT_EQ(holding_future_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const int waiting = Send(test::GameRequest(test::LoginPath("Wren", "secret")), "127.0.0.4");
  ASSERT_TRUE(AwaitRouted(2));
  ahead_ = std::chrono::milliseconds(2 * limits_.answer_ms);
  Release();
  const test::Exchanged refused = test::ReadToClose(waiting);
  EXPECT_EQ(StatusOf(refused.reply), 503) << refused.reply;
  EXPECT_EQ(BodyOf(refused.reply), "The server is busy; try again in a moment");
  EXPECT_EQ(BodyOf(test::ReadToClose(held_fd_).reply), "held");
  const std::lock_guard<std::mutex> lock(lines_mutex_);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back().rfind("jobs that could not end within 60000 ms of their request (they"
                                " take ", 0),
            0u)
      << lines_.back();
}

// The tickets the score server gives: a network stands behind once checks from a few of its
// addresses failed (or went over their pace), though each address was seen once; a single slip
// puts only its address behind; a name guessed from anywhere is marked on every address.
TEST(QueueTicketTest, FailedChecksMarkTheAddressTheNetworkAndTheName) {
  ScoreServer server;
  std::string error;
  ASSERT_TRUE(server.Open(":memory:", &error)) << error;
  server.SetHashCost(1);
  ClientLimits limits = NoClientLimits();
  limits.checks = 1;
  server.SetLimits(limits);
  server.SetLog([](const std::string&) {});
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  ASSERT_TRUE(server.AddAccount("Wren", "secret"));
  // Never logged in, so never remembered: its logins always go to the queue with a ticket.
  ASSERT_TRUE(server.AddAccount("Heron", "secret"));
  const auto route = [&](const std::string& name, const std::string& password,
                         const std::string& peer) {
    return server.Route(test::GameRequest(test::LoginPath(name, password)), peer);
  };
  // One slip: its address stands behind, its neighbour does not, and the name is marked.
  EXPECT_EQ(StatusOf(route("Kestrel", "guess", "10.1.0.1").job()), 403);
  Routed neighbour = route("Wren", "secret", "10.1.0.2");
  EXPECT_FALSE(neighbour.ticket.address_failing);
  EXPECT_FALSE(neighbour.ticket.network_failing);
  EXPECT_FALSE(neighbour.ticket.name_failing);
  EXPECT_EQ(StatusOf(neighbour.job()), 200);
  const Routed elsewhere = route("Kestrel", "secret", "10.9.0.1");
  EXPECT_FALSE(elsewhere.ticket.network_failing);
  EXPECT_TRUE(elsewhere.ticket.name_failing);
  // Another failure, and a check over its address's pace, from other addresses of the network.
  EXPECT_EQ(StatusOf(route("Kestrel", "guess", "10.1.0.3").job()), 403);
  EXPECT_EQ(StatusOf(route("Wren", "secret", "10.1.0.2").reply), 429);
  const Routed rotated = route("Heron", "wrong", "10.1.0.4");
  EXPECT_FALSE(rotated.ticket.address_failing);
  EXPECT_TRUE(rotated.ticket.network_failing);
  EXPECT_FALSE(rotated.ticket.name_failing);
  EXPECT_FALSE(route("Heron", "wrong", "10.2.0.4").ticket.network_failing);
}

// Only a password remembered as verified skips the hash, and with it the hashing lane: every
// other login or upload checks a password there, however it stands.
TEST(QueueTicketTest, OnlyARememberedPasswordTakesTheDatabaseLane) {
  ScoreServer server;
  test::OpenQuietServer(&server);
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  const std::string upload = test::UploadPath("Kestrel", "secret", test::LocalRecord(10, "K"));
  const std::string login = test::LoginPath("Kestrel", "secret");
  const auto lane = [&](const std::string& path, const std::string& peer) {
    return server.Route(test::GameRequest(path), peer).ticket.lane;
  };
  using Lane = WorkerPool::Lane;
  EXPECT_EQ(lane(upload, "10.1.0.1"), Lane::Hashing) << "an upload never verified";
  EXPECT_EQ(lane(login, "10.1.0.1"), Lane::Hashing) << "a login never verified";
  EXPECT_EQ(lane(test::UploadPath("Kestrel", "guess", test::LocalRecord(10, "K")), "10.1.0.1"),
            Lane::Hashing)
      << "an upload with a wrong password";
  EXPECT_EQ(StatusOf(server.Answer(test::GameRequest(login), "10.1.0.1")), 200);
  EXPECT_EQ(lane(upload, "10.1.0.1"), Lane::Database) << "an upload remembered";
  EXPECT_EQ(lane(upload, "10.2.0.1"), Lane::Database) << "an upload remembered, elsewhere";
  EXPECT_EQ(lane(login, "10.2.0.1"), Lane::Database) << "a login remembered, elsewhere";
  EXPECT_EQ(lane(test::LoginPath("Kestrel", "guess"), "10.1.0.1"), Lane::Hashing)
      << "a wrong password of a name remembered";
}

// Behind a trusted proxy the queue stands each job as the client the proxy names, not as the
// proxy: a failing client's job waiting gives its place to a player's login through the same
// proxy, as it would without one.
class ProxiedQueueServingTest : public QueueServingTest {
 protected:
  ProxiedQueueServingTest() { limits_.trusted_proxies = {"127.0.0.1"}; }
};

TEST_F(ProxiedQueueServingTest, AProxiedClientStandsAsItsOwnAddress) {
  const auto forwarded = [](const std::string& head, const std::string& client) {
    return head + "X-Forwarded-For: " + client + "\r\n";
  };
  held_fd_ = Send(forwarded("GET /hold HTTP/1.0\r\n", "10.50.0.1"), "127.0.0.1");
  ASSERT_EQ(holding_future_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const int flood = Send(forwarded("GET /flood HTTP/1.0\r\n", "10.60.0.1"), "127.0.0.1");
  ASSERT_TRUE(AwaitRouted(2));
  // The game's head without its closing empty line, which Send adds after the proxy's header.
  std::string login = test::GameRequest(test::LoginPath("Wren", "secret"));
  login.pop_back();
  const int player = Send(forwarded(login, "10.61.0.1"), "127.0.0.1");
  const test::Exchanged displaced = test::ReadToClose(flood);
  EXPECT_EQ(StatusOf(displaced.reply), 503) << displaced.reply;
  Release();
  EXPECT_EQ(BodyOf(test::ReadToClose(player).reply).rfind("Welcome!|", 0), 0u);
  EXPECT_EQ(BodyOf(test::ReadToClose(held_fd_).reply), "held");
}

}  // namespace
}  // namespace ku_score_server
