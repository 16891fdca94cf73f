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
// times, which the load bench measures. The order is the server's own: each reply is placed at
// the moment the server wrote it, not when a client thread of this busy test got round to
// reading it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "database_files.h"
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
// The clock the kernel stamps arriving data with.
using WallClock = std::chrono::system_clock;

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
// every flood job, that is those running on the two workers when it came; were it run behind the
// whole full queue (8 for each of the two workers), all of it would be answered first. Half the
// queue tells the two apart. The wait is counted from the player's send, and a loaded machine
// may hand a request to the server hundreds of milliseconds later, while the workers go on with
// the flood: the server cannot order what it has not read. So one player of the ten may wait for
// more; two would be the order's doing.
constexpr int kFloodChecksWhileWaiting = 8;
constexpr int kPlayersOverTheBound = 1;
// The same for the player in the middle of the ten. A queue served in the order its jobs came
// leaves every player behind the flood's jobs the players did not push out of it (the 16 less the
// 10 players), within one player's bound; were the order right, most players wait for one or two.
constexpr int kQueued = 16;
constexpr int kMiddleFloodChecksWhileWaiting = kQueued - kPlayers - 1;
// Only keeps a hung server from hanging the test: waits are the bench's to measure.
constexpr std::chrono::seconds kHangGuard{120};

// One exchange as the game makes it, placed in the server's order: sent when the request was
// about to be complete (its last send follows), written when the server wrote the reply's first
// bytes. The kernel stamps data as it arrives, and on loopback it arrives within the server's own
// send, so the stamp is the server's moment however late this thread reads; the read moment
// stands in for a reply that came unstamped, which only moves the reply later.
struct Placed {
  std::string reply;
  // When the exchange began, as the game's wait does: before the connect.
  WallClock::time_point began;
  WallClock::time_point sent;
  WallClock::time_point written;
  bool stamped = false;
};
Placed PlacedExchange(int port, const std::string& path, const std::string& from,
                      std::chrono::milliseconds limit) {
  Placed p;
  const auto end = Clock::now() + limit;
  p.began = WallClock::now();
  const int fd = test::ConnectTo("127.0.0.1", port, from);
  if (fd < 0) return p;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  const std::string request = test::GameRequest(path);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  p.sent = WallClock::now();
  send(fd, "\r\n", 2, MSG_NOSIGNAL);
  while (Clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    iovec part{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, 0);
    if (n <= 0) break;
    if (p.reply.empty()) {
      p.written = WallClock::now();
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec at{};
        std::memcpy(&at, CMSG_DATA(c), sizeof at);
        if (at.tv_sec == 0 && at.tv_nsec == 0) continue;
        p.written = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
            std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
        p.stamped = true;
      }
    }
    p.reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return p;
}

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
          const Placed p = PlacedExchange(
              port_, test::LoginPath(names_(player), "guess" + std::to_string(n)), address,
              std::chrono::seconds(10));
          const int status = StatusOf(p.reply);
          const std::lock_guard<std::mutex> lock(mutex_);
          ++statuses_[address.substr(0, address.rfind('.'))][status];
          if (status == 403) checked_at_.push_back(p.written);
          if (!p.reply.empty() && !p.stamped) ++unstamped_;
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

  // How many of the flood's checks the server answered while p waited for its reply.
  int FloodChecksWhile(const Placed& p) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(checked_at_.begin(), checked_at_.end(),
                      [&](WallClock::time_point t) { return t > p.sent && t < p.written; }));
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
    std::vector<Placed> logins(kPlayers);
    std::vector<std::string> uploads(kPlayers), remembered(kRemembered);
    std::vector<std::thread> players;
    constexpr int kTries = kPlayers / 2 + 1;
    std::vector<int> tries(kPlayers, 0);
    // Asks until the answer is not "busy", at most kTries times; the last try.
    const auto ask = [&](const std::string& path, const std::string& from, int* asked) {
      Placed p;
      for (int n = 1; n <= kTries; ++n) {
        if (n > 1) std::this_thread::sleep_for(std::chrono::seconds(1));  // its Retry-After
        p = PlacedExchange(port_, path, from, limit);
        if (asked != nullptr) *asked = n;
        if (StatusOf(p.reply) != 503) break;
      }
      return p;
    };
    for (int i = 0; i < kPlayers; ++i) {
      players.emplace_back([&, i] {
        const size_t at = static_cast<size_t>(i);
        logins[at] = ask(test::LoginPath(name(i), "secret"), address(i), &tries[at]);
        uploads[at] =
            ask(test::UploadPath(name(i), "secret", test::LocalRecord(100 + i, name(i))),
                address(i), nullptr)
                .reply;
      });
    }
    for (int i = 0; i < kRemembered; ++i) {
      players.emplace_back([&, i] {
        remembered[static_cast<size_t>(i)] =
            ask(test::UploadPath(RememberedName(i), "secret",
                                 test::LocalRecord(200 + i, RememberedName(i))),
                RememberedAddress(i), nullptr)
                .reply;
      });
    }
    for (std::thread& t : players) t.join();
    StopFlood();
    std::printf("one hash took %lld ms here; %d of the flood's replies came unstamped\n",
                static_cast<long long>(hash_.count()), unstamped_);
    std::vector<int> overtaken(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
      const Placed& login = logins[static_cast<size_t>(i)];
      const std::string& upload = uploads[static_cast<size_t>(i)];
      EXPECT_EQ(BodyOf(login.reply).rfind("Password Correct|", 0), 0u) << i << ": " << login.reply;
      EXPECT_EQ(BodyOf(upload), "Score received") << i << ": " << upload;
      overtaken[static_cast<size_t>(i)] = FloodChecksWhile(login);
      std::printf("login %d: %d after %.0f ms at try %d%s, %d of the flood's checks answered "
                  "meanwhile\n",
                  i, StatusOf(login.reply),
                  std::chrono::duration<double, std::milli>(login.written - login.sent).count(),
                  tries[static_cast<size_t>(i)], login.stamped ? "" : " (unstamped)",
                  overtaken[static_cast<size_t>(i)]);
    }
    EXPECT_LE(std::count_if(overtaken.begin(), overtaken.end(),
                            [](int n) { return n > kFloodChecksWhileWaiting; }),
              kPlayersOverTheBound)
        << "players waited behind the flood";
    std::nth_element(overtaken.begin(), overtaken.begin() + kPlayers / 2, overtaken.end());
    EXPECT_LE(overtaken[kPlayers / 2], kMiddleFloodChecksWhileWaiting)
        << "the players waited behind the flood";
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
  // When the server wrote the reply to each of the flood's checks.
  std::vector<WallClock::time_point> checked_at_;
  // The flood's replies whose moment is their reading, not their writing.
  int unstamped_ = 0;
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

// --- On a core that the machine's other work keeps busy -----------------------------------------

// The CPU time of the calling thread so far.
std::chrono::nanoseconds ThreadCpu() {
  timespec at{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
  return std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec);
}

// Puts the calling thread on cpu alone; false when it may not run there.
bool RunOn(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Threads that never wait, at the normal priority, on one core: the machine's other work on the
// core the server runs on.
class BusyCore {
 public:
  BusyCore(int cpu, int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, cpu] {
        RunOn(cpu);
        volatile uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyCore() { Stop(); }
  void Stop() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The share of cpu that a thread as niced as the server's hashing workers gets there now,
// measured by spinning on it for a moment.
double NicedShareOf(int cpu) {
  double share = 0;
  std::thread probe([cpu, &share] {
    RunOn(cpu);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    const auto start = Clock::now();
    const auto cpu_start = ThreadCpu();
    while (Clock::now() - start < std::chrono::milliseconds(300)) {
    }
    share = std::chrono::duration<double>(ThreadCpu() - cpu_start).count() /
            std::chrono::duration<double>(Clock::now() - start).count();
  });
  probe.join();
  return share;
}

// The server on a core of its own that busy threads share with it, as on a machine whose other
// work takes every core: its hashing workers, which make way for that work, then take far
// longer for a hash than a client waits. Every login and upload is answered all the same before
// the game's own deadline (5 s from before its connect: the client's contract, not a guess at
// this machine's speed; the moment is the kernel's stamp of the server's send), in or refused
// with its reason: a remembered player in, a table served, and the checks whose hashes cannot end
// in time refused 503 while their jobs run on. What they stored is kept: the registration told
// 503 made its account, and its next try is accepted. The busy threads are as many
// as make a hash here take at least twice the game's wait, from what this machine measures: the
// CPU of one hash and the share of the core a niced thread gets beside them.
TEST(ScoreServerUnderPressureTest, EveryLoginIsAnsweredInTimeOnACoreOthersKeepBusy) {
  cpu_set_t own;
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  int cpu = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &own)) cpu = c;
  }
  ASSERT_GE(cpu, 0);
  auto hash_cpu = std::chrono::nanoseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = ThreadCpu();
    HashPassword("a password of a usual length", kDefaultHashCost);
    hash_cpu = std::min(hash_cpu, ThreadCpu() - start);
  }
  // Two workers hashing at once share the niced part of the core.
  constexpr int kWorkers = 2;
  const auto hash_wall = [&](double share) {
    return std::chrono::duration<double>(hash_cpu).count() * kWorkers / std::max(share, 1e-6);
  };
  const double wanted = 2 * std::chrono::duration<double>(test::kGameExchangeLimit).count();
  int busy_threads = 1;
  double share = 0;
  for (;; busy_threads *= 2) {
    const BusyCore measuring(cpu, busy_threads);
    share = NicedShareOf(cpu);
    if (hash_wall(share) >= wanted || busy_threads >= 64) break;
  }
  std::printf("core %d: %d busy threads; a niced thread gets %.1f%% of it, so a hash of %.0f ms"
              " of CPU takes about %.1f s on each of %d workers\n",
              cpu, busy_threads, share * 100,
              std::chrono::duration<double, std::milli>(hash_cpu).count(), hash_wall(share),
              kWorkers);

  const test::TempFolder folder;
  const std::string db = folder.path() + "/pressed.db";
  std::unique_ptr<test::ServerProcess> server;
  {
    // A child runs where the thread that started it did.
    ASSERT_TRUE(RunOn(cpu));
    server = std::make_unique<test::ServerProcess>(
        std::vector<std::string>{"--port", "0", "--db", db, "--workers", std::to_string(kWorkers)});
    ASSERT_EQ(sched_setaffinity(0, sizeof own, &own), 0);
  }
  const int port = server->ListeningPort();
  ASSERT_NE(port, 0);
  // The server's own timing of a hash, before the core is taken.
  ASSERT_TRUE(server->AwaitError("one password hash takes", kHangGuard));
  const auto ask = [port](const std::string& path, const std::string& from) {
    return PlacedExchange(port, path, from, kHangGuard);
  };
  ASSERT_EQ(BodyOf(ask(test::LoginPath("Known", "secret"), "127.31.0.1").reply).rfind("Welcome!|", 0),
            0u);

  BusyCore busy(cpu, busy_threads);
  struct Asked {
    const char* what;
    std::string path, from;
    const char* in;  // the start of the body of an accepted reply; null: any answer
    Placed placed;
  };
  std::vector<Asked> asked = {
      {"a new player", test::LoginPath("Newcomer", "secret"), "127.30.0.1", nullptr, {}},
      {"a wrong password", test::LoginPath("Known", "guess"), "127.30.1.1", nullptr, {}},
  };
  for (int i = 2; i < 10; ++i) {
    asked.push_back({"a wrong password", test::LoginPath("Known", "guess" + std::to_string(i)),
                     "127.30." + std::to_string(i) + ".1", nullptr, {}});
  }
  asked.push_back({"the remembered player", test::LoginPath("Known", "secret"), "127.31.0.1",
                   "Password Correct|", {}});
  asked.push_back({"a table", test::TablePath("0"), "127.32.0.1", "", {}});
  std::vector<std::thread> clients;
  // The first two alone, so that they are the ones the two workers run.
  for (size_t i = 0; i < asked.size(); ++i) {
    clients.emplace_back([&asked, &ask, i] { asked[i].placed = ask(asked[i].path, asked[i].from); });
    if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& t : clients) t.join();
  busy.Stop();
  for (const Asked& a : asked) {
    const Placed& p = a.placed;
    const double ms = std::chrono::duration<double, std::milli>(p.written - p.began).count();
    std::printf("%s from %s: %d after %.0f ms%s\n", a.what, a.from.c_str(), StatusOf(p.reply), ms,
                p.stamped ? "" : " (unstamped)");
    EXPECT_FALSE(p.reply.empty()) << a.what << " from " << a.from << " heard nothing";
    EXPECT_LT(p.written - p.began, test::kGameExchangeLimit)
        << a.what << " from " << a.from << " answered after the game gave up: " << p.reply;
    if (a.in != nullptr) {
      EXPECT_EQ(BodyOf(p.reply).rfind(a.in, 0), 0u) << a.what << ": " << p.reply;
    } else {
      EXPECT_TRUE(StatusOf(p.reply) == 200 || StatusOf(p.reply) == 403 ||
                  StatusOf(p.reply) == 503)
          << a.what << ": " << p.reply;
    }
  }
  // The new player's hash ran on, and made the account it could not answer for in time.
  const auto give_up = Clock::now() + kHangGuard;
  while (test::Column(db, "SELECT name FROM accounts WHERE name = 'Newcomer'").empty() &&
         Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const Placed again = ask(test::LoginPath("Newcomer", "secret"), "127.30.0.1");
  const std::string body = BodyOf(again.reply);
  EXPECT_TRUE(body.rfind("Password Correct|", 0) == 0 || body.rfind("Welcome!|", 0) == 0)
      << again.reply;
  EXPECT_EQ(server->Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ku_score_server
