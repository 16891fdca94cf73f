// The real program at the real hashing cost under wrong-password floods: from 256 fixed
// addresses, from 256 clients rotating over the 4,096 addresses of 16 networks, each address
// seen rarely, and from 4,096 networks of one address each. Players of another network, whose
// accounts were made before the server started (so none of their passwords is remembered yet),
// log in while the flood goes on, and then their uploads are stored; players remembered before
// the flood upload too, needing no hash; and players who made their accounts from networks of
// their own log in from them again after a restart, which a flood standing as well as newcomers
// cannot keep from them. A flood's backlog must not stand before a player's first request: what
// is checked is the order, as counts (how many of the flood's checks were answered while a
// player waited: only those already running when it came, were the player's job first), not
// times, which the load bench measures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "password_hash.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::StatusOf;
using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 10;
constexpr int kRemembered = 5;
constexpr int kFlooders = 256;

std::string PlayerName(int i) { return "Player" + std::to_string(i); }
std::string PlayerAddress(int i) { return "127.20.0." + std::to_string(i + 1); }
std::string RememberedName(int i) { return "Known" + std::to_string(i); }
std::string RememberedAddress(int i) { return "127.21.0." + std::to_string(i + 1); }
// Each of these players made its account from a network of its own.
std::string ReturningName(int i) { return "Home" + std::to_string(i); }
std::string ReturningAddress(int i, int host) {
  return "127.22." + std::to_string(i) + "." + std::to_string(host);
}
// Checks of the flood answered while one player waits, at most. Were the player's job run before
// every flood job, that is those running on the two workers when it came, and those whose replies
// their niced clients read late on a loaded machine; were it run behind the flood, every job of
// the full queue (8 for each of the two workers) would be answered first. Half the queue tells
// the two apart.
constexpr int kFloodChecksWhileWaiting = 8;
// Only keeps a hung server from hanging the test: waits are the bench's to measure.
constexpr std::chrono::seconds kHangGuard{120};

// The slowest of a few hashes at the server's default cost, timed now on this machine by a
// thread as niced as the server's hashing workers, which a busy machine slows the most.
std::chrono::milliseconds HashTime() {
  double slowest = 0;
  std::thread timing([&slowest] {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    for (int i = 0; i < 3; ++i) slowest = std::max(slowest, SecondsPerHash(kDefaultHashCost));
  });
  timing.join();
  return std::chrono::milliseconds(static_cast<int64_t>(slowest * 1000) + 1);
}

class ScoreServerFloodTest : public ::testing::Test {
 protected:
  // The players' accounts, made by a server that has stopped since; then the measured server.
  // Two workers, one of them kept from failing networks: the same order as on every core, at a
  // load the other tests running beside this one can bear.
  void SetUp() override {
    // The limits the flood is measured against, named rather than left to the defaults; the
    // seed makes all the players' accounts from one address, so it has none.
    args_ = {"--port", "0", "--db", folder_.path() + "/flood.db", "--workers", "2",
             "--logins", "10", "--name-failures", "5", "--registrations", "20",
             "--network-registrations", "20"};
    {
      std::vector<std::string> seed_args = {"--port", "0", "--db", folder_.path() + "/flood.db",
                                            "--workers", "2", "--logins", "0",
                                            "--registrations", "0", "--network-registrations", "0"};
      test::ServerProcess seed(seed_args);
      const int port = seed.ListeningPort();
      ASSERT_NE(port, 0);
      for (int i = 0; i < kPlayers; ++i) {
        const std::string player =
            AskFrom(port, test::LoginPath(PlayerName(i), "secret"), "127.0.0.2");
        ASSERT_EQ(BodyOf(player).rfind("Welcome!|", 0), 0u) << player;
        const std::string returning =
            AskFrom(port, test::LoginPath(ReturningName(i), "secret"), ReturningAddress(i, 1));
        ASSERT_EQ(BodyOf(returning).rfind("Welcome!|", 0), 0u) << returning;
      }
      ASSERT_EQ(seed.Stop(SIGTERM), 0);
    }
    hash_ = HashTime();
    server_ = std::make_unique<test::ServerProcess>(args_);
    port_ = server_->ListeningPort();
    ASSERT_NE(port_, 0);
    // Remembered from their registration on this server.
    for (int i = 0; i < kRemembered; ++i) {
      const std::string reply =
          AskFrom(port_, test::LoginPath(RememberedName(i), "secret"), RememberedAddress(i));
      ASSERT_EQ(BodyOf(reply).rfind("Welcome!|", 0), 0u) << reply;
    }
  }
  void TearDown() override {
    StopFlood();
    if (server_) {
      EXPECT_EQ(server_->Stop(SIGTERM), 0);
    }
  }

  // The reply to path as the game sends it, from the address from, waited for at most limit.
  static std::string AskFrom(int port, const std::string& path, const std::string& from,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return test::TimedExchange(port, path, from, limit).e.reply;
  }

  // kFlooders clients, client i sending its n-th wrong-password login from from(i, n), each
  // reply's status counted by the network it came from.
  void StartFlood(const std::function<std::string(int, int)>& from) {
    for (int i = 0; i < kFlooders; ++i) {
      flood_.emplace_back([this, from, i] {
        for (int n = 0; !stop_; ++n) {
          const std::string address = from(i, n);
          // The players' own names, a different guess each time.
          const int player = (i + n) % kPlayers;
          const test::Timed t = test::TimedExchange(
              port_,
              test::LoginPath(names_(player), "guess" + std::to_string(n)), address,
              std::chrono::seconds(10));
          const int status = StatusOf(t.e.reply);
          const std::lock_guard<std::mutex> lock(mutex_);
          ++statuses_[address.substr(0, address.rfind('.'))][status];
          if (status == 403) checked_at_.push_back(t.done);
        }
      });
    }
  }
  // The flood is on once the server has failed as many checks from each of its networks as mark
  // a network failing, and its queue has turned some of them away. How long that takes is the
  // machine's affair; the wait fails only when no check of the flood fails for a while (bounded
  // by the hash time), and says how far it got.
  void AwaitFlood(size_t networks) {
    constexpr int kMarkingFailures = 3;
    const auto stall = std::chrono::seconds(30) + hash_ * 16;
    int failures_seen = 0;
    auto progress = Clock::now();
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        size_t marked = 0;
        int failures = 0;
        bool busy = false;
        for (auto& [network, counts] : statuses_) {
          if (counts[403] >= kMarkingFailures) ++marked;
          failures += counts[403];
          if (counts[503] > 0) busy = true;
        }
        if (marked == networks && busy) return;
        if (failures > failures_seen) {
          failures_seen = failures;
          progress = Clock::now();
        } else if (Clock::now() - progress > stall) {
          ADD_FAILURE() << "no check of the flood failed for "
                        << std::chrono::duration_cast<std::chrono::seconds>(stall).count()
                        << " s: " << marked << " of " << networks << " networks with "
                        << kMarkingFailures << " failed checks, " << failures << " in all"
                        << (busy ? "" : ", the queue never full");
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void StopFlood() {
    stop_ = true;
    for (std::thread& t : flood_) t.join();
    flood_.clear();
  }

  // How many of the flood's checks were answered between from and to.
  int FloodChecksBetween(Clock::time_point from, Clock::time_point to) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(checked_at_.begin(), checked_at_.end(),
                                          [&](Clock::time_point t) { return t > from && t < to; }));
  }

  // Every player logs in at once and then uploads, and every remembered player uploads, while
  // the flood goes on: all accepted and stored, and no player's login waited behind the flood's
  // checks. Ten players at once on two workers wait for each other too: where this machine hashes
  // too slowly for the last of them to be answered before the game gives up, the server tells
  // those 503 rather than hash for nobody, and they try again, as a player would. Each round of
  // tries lets at least the two at the front in, so no player needs more than kTries.
  void PlayersLogInAndUpload(const std::function<std::string(int)>& name = PlayerName,
                             const std::function<std::string(int)>& address = PlayerAddress) {
    const auto limit = std::chrono::milliseconds(kHangGuard);
    std::vector<std::string> logins(kPlayers), uploads(kPlayers), remembered(kRemembered);
    std::vector<double> seconds(kPlayers);
    std::vector<Clock::time_point> sent(kPlayers), answered(kPlayers);
    std::vector<std::thread> players;
    constexpr int kTries = kPlayers / 2 + 1;
    std::vector<int> tries(kPlayers, 0);
    // Asks until the answer is not "busy", at most kTries times; the times of the last try.
    const auto ask = [&](const std::string& path, const std::string& from, int* asked,
                         Clock::time_point* last_sent = nullptr) {
      std::string reply;
      for (int n = 1; n <= kTries; ++n) {
        if (n > 1) std::this_thread::sleep_for(std::chrono::seconds(1));  // its Retry-After
        if (last_sent != nullptr) *last_sent = Clock::now();
        reply = AskFrom(port_, path, from, limit);
        if (asked != nullptr) *asked = n;
        if (StatusOf(reply) != 503) break;
      }
      return reply;
    };
    for (int i = 0; i < kPlayers; ++i) {
      players.emplace_back([&, i] {
        const size_t at = static_cast<size_t>(i);
        logins[at] = ask(test::LoginPath(name(i), "secret"), address(i), &tries[at], &sent[at]);
        answered[at] = Clock::now();
        seconds[at] = std::chrono::duration<double>(answered[at] - sent[at]).count();
        uploads[at] =
            ask(test::UploadPath(name(i), "secret", test::LocalRecord(100 + i, name(i))),
                address(i), nullptr);
      });
    }
    for (int i = 0; i < kRemembered; ++i) {
      players.emplace_back([&, i] {
        remembered[static_cast<size_t>(i)] =
            ask(test::UploadPath(RememberedName(i), "secret",
                                 test::LocalRecord(200 + i, RememberedName(i))),
                RememberedAddress(i), nullptr);
      });
    }
    for (std::thread& t : players) t.join();
    StopFlood();
    std::printf("one hash took %lld ms here\n", static_cast<long long>(hash_.count()));
    for (int i = 0; i < kPlayers; ++i) {
      const size_t at = static_cast<size_t>(i);
      EXPECT_EQ(BodyOf(logins[at]).rfind("Password Correct|", 0), 0u) << i << ": " << logins[at];
      EXPECT_EQ(BodyOf(uploads[at]), "Score received") << i << ": " << uploads[at];
      const int overtaken = FloodChecksBetween(sent[at], answered[at]);
      EXPECT_LE(overtaken, kFloodChecksWhileWaiting) << i << " waited behind the flood";
      std::printf("login %d: %d after %.0f ms at try %d, %d of the flood's checks answered meanwhile\n",
                  i, StatusOf(logins[at]), seconds[at] * 1000, tries[at], overtaken);
    }
    for (int i = 0; i < kRemembered; ++i) {
      const std::string& r = remembered[static_cast<size_t>(i)];
      EXPECT_EQ(BodyOf(r), "Score received") << "remembered " << i << ": " << r;
    }
    const std::string table = BodyOf(AskFrom(port_, test::TablePath("0"), "127.0.0.3"));
    for (int i = 0; i < kPlayers; ++i) {
      EXPECT_NE(table.find(std::to_string(100 + i) + "|" + name(i) + "|"), std::string::npos)
          << i;
    }
    for (int i = 0; i < kRemembered; ++i) {
      EXPECT_NE(table.find(std::to_string(200 + i) + "|" + RememberedName(i) + "|"),
                std::string::npos)
          << "remembered " << i;
    }
  }

  const test::TempFolder folder_;
  std::vector<std::string> args_;
  std::chrono::milliseconds hash_{0};
  std::unique_ptr<test::ServerProcess> server_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> flood_;
  // The names the flood guesses: the players'.
  std::function<std::string(int)> names_ = PlayerName;
  std::mutex mutex_;
  // Reply statuses by the flood's network ("127.10.0") and status.
  std::map<std::string, std::map<int, int>> statuses_;
  // When each of the flood's checks was answered.
  std::vector<Clock::time_point> checked_at_;
};

TEST_F(ScoreServerFloodTest, PlayersLogInAndUploadThroughAWrongPasswordFloodFrom256Addresses) {
  // Two networks: 200 addresses in one, 56 in the other.
  StartFlood([](int i, int) {
    return "127.10." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
  });
  AwaitFlood(2);
  PlayersLogInAndUpload();
}

TEST_F(ScoreServerFloodTest, PlayersLogInAndUploadThroughAFloodRotatingOverWholeNetworks) {
  // Client i moves to the next of 16 networks at each request, host i in each: 4,096 addresses,
  // each seen once in 16 of its client's requests.
  StartFlood([](int i, int n) {
    return "127.11." + std::to_string(n % 16) + "." + std::to_string(i);
  });
  AwaitFlood(16);
  PlayersLogInAndUpload();
}

// Players who made their accounts from their own networks, the server restarted since (nothing
// remembered in memory), and a flood guessing their names from 4,096 networks of one address
// each, 256 clients rotating over them: each of the flood's networks stands as well as a
// newcomer's, but not as well as a player's own network.
TEST_F(ScoreServerFloodTest, ReturningPlayersLogInThroughAFloodFrom4096Networks) {
  names_ = ReturningName;
  StartFlood([](int i, int n) {
    const int network = i * 16 + n % 16;
    return "127." + std::to_string(40 + network / 256) + "." + std::to_string(network % 256) +
           ".1";
  });
  // On once the queue turns the flood away.
  const auto give_up = Clock::now() + std::chrono::seconds(30) + hash_ * 16;
  for (bool busy = false; !busy && Clock::now() < give_up;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [network, counts] : statuses_) busy = busy || counts[503] > 0;
  }
  PlayersLogInAndUpload(ReturningName, [](int i) { return ReturningAddress(i, 200); });
}

}  // namespace
}  // namespace ku_score_server
