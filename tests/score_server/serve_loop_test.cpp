// The serve loop in this process with a real WorkerPool and a router of the test's own: jobs
// held on a gate show what happens to a connection while its hash waits or runs, when slots run
// short, when a trusted proxy names its clients, and on the stop.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_message.h"
#include "listener.h"
#include "loopback_client.h"
#include "serve_loop.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::StatusOf;
using Clock = std::chrono::steady_clock;

// How long a wait of these tests gives the loop before it counts as hung: twenty thousand
// exchanges over loopback on this machine now (the median of a few, with a plain echo of the
// test's own rather than the loop under test; one of them can take a hundred times another on a
// loaded machine). The bound grows with a loaded machine or a sanitizer build, and a hung loop
// still fails the test rather than hanging it.
Clock::duration Patience() {
  static const Clock::duration patience = [] {
    constexpr int kRounds = 5;
    Listener listener;
    std::string error;
    if (!listener.Listen("127.0.0.1", 0, &error)) return Clock::duration::zero();
    std::thread echo([&listener] {
      for (int served = 0; served < kRounds;) {
        pollfd p{listener.fd(), POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        std::string peer;
        const int fd = listener.Accept(&peer);
        if (fd < 0) continue;
        pollfd in{fd, POLLIN, 0};
        char buffer[256];
        if (poll(&in, 1, 1000) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) {
          const std::string reply = Reply(200, "ok");
          send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        close(fd);
        ++served;
      }
    });
    std::vector<Clock::duration> times;
    for (int i = 0; i < kRounds; ++i) {
      const auto start = Clock::now();
      const int fd = test::ConnectTo("127.0.0.1", listener.port());
      const std::string head = "GET / HTTP/1.0\n\n";
      if (fd >= 0) send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      if (fd >= 0) test::ReadToClose(fd);
      times.push_back(Clock::now() - start);
    }
    echo.join();
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] * 20'000;
  }();
  return patience;
}

// Once one wait of a test has given up, the loop is taken as hung and the others do not wait:
// the test fails once rather than once for every wait.
bool gave_up = false;
Clock::duration Waiting() { return gave_up ? Clock::duration::zero() : Patience(); }

// Whether done() turned true within Patience() and what the loop itself may take beside it; a
// failure of the test when it did not.
bool AwaitTrue(const std::function<bool()>& done, const std::string& what,
               Clock::duration allowed = Clock::duration::zero()) {
  for (const auto end = Clock::now() + Waiting() + allowed; !done();) {
    if (Clock::now() >= end) {
      ADD_FAILURE() << "gave up waiting for " << what;
      gave_up = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The reply on fd, read until the server closes it, for at most Patience().
test::Exchanged ReadToClose(int fd) {
  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(Waiting());
  const auto start = Clock::now();
  const test::Exchanged e = test::ReadToClose(fd, limit);
  if (!gave_up && Clock::now() - start >= limit) {
    ADD_FAILURE() << "gave up reading a reply";
    gave_up = true;
  }
  return e;
}

// Holds the jobs that pass it until it opens.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void AwaitWaiting(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, Waiting(), [&] { return waiting_ >= count; })) {
      ADD_FAILURE() << "gave up waiting for " << count << " jobs at the gate";
      gave_up = true;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

// A request for path with extra header lines, as a proxy or the game would send it.
std::string Head(const std::string& path, const std::string& headers = "") {
  return "GET " + path + " HTTP/1.0\nHost: 127.0.0.1\n" + headers + "\n";
}

// A connection from the loopback address from (to the loopback of its family) that has sent
// bytes (or nothing).
int Sent(int port, const std::string& bytes, const std::string& from = "127.0.0.1") {
  const int fd = test::ConnectTo(from.find(':') == std::string::npos ? "127.0.0.1" : "::1", port,
                                 from);
  if (fd >= 0 && !bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

// Closes fd so that the server sees a reset rather than a plain close.
void Reset(int fd) {
  const linger abort_at_once{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_at_once, sizeof abort_at_once);
  close(fd);
}

// Whether the server has closed fd (without waiting for it to).
bool ClosedByServer(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Routes "/hold" to a job held on the gate, "/stall" to a reply made only once loop_gate_ opens
// (holding the loop itself meanwhile), "/queued" to a job that notes it ran, and anything else
// to an immediate reply naming the path and the peer the loop passed on.
class ServeLoopTest : public ::testing::Test {
 protected:
  ServeLoopTest() {
    std::string error;
    EXPECT_TRUE(listener_.Listen("127.0.0.1", 0, &error)) << error;
    limits_.head_ms = 60'000;
    limits_.queue_ms = 60'000;
    limits_.answer_ms = 60'000;
    gave_up = false;
    // Measured before any wait that holds a lock the loop's jobs need.
    Patience();
  }
  ~ServeLoopTest() override {
    gate_.Open();
    loop_gate_.Open();
    Stop();
  }
  void Start() {
    thread_ = std::thread([this] {
      const Router route = [this](const std::string& head, const std::string& peer) {
        const std::string path = ParseRequestLine(head).target;
        ++routed_;
        if (path == "/hold") {
          return Routed{{}, [this] {
                          gate_.Pass();
                          return Reply(200, "held");
                        }};
        }
        if (path == "/stall") {
          // Holds the loop's own thread, as a slow routing call would.
          loop_gate_.Pass();
          return Routed{Reply(200, "stalled"), {}};
        }
        if (path == "/queued") {
          return Routed{{}, [this, token = token_] {
                          ++queued_runs_;
                          return Reply(200, "queued");
                        }};
        }
        return Routed{Reply(200, path + " for " + peer), {}};
      };
      const LogSink log = [this](const std::string& line) {
        const std::lock_guard<std::mutex> lock(log_mutex_);
        log_.push_back(line);
      };
      Serve(listener_, route, &pool_, stop_, limits_, log);
      served_ = true;
    });
  }
  void Stop() {
    stop_ = true;
    Join();
  }
  // The loop's end, which comes within the stop's own limit. A loop that never ends leaves
  // nothing to go on with (it still uses the fixture): the test fails and the process ends.
  void Join() {
    if (!thread_.joinable()) return;
    if (!AwaitTrue([this] { return served_.load(); }, "the serve loop's end",
                   std::chrono::milliseconds(limits_.finish_ms))) {
      std::abort();
    }
    thread_.join();
  }
  void AwaitRouted(int count) {
    AwaitTrue([&] { return routed_ >= count; }, std::to_string(count) + " requests routed");
  }
  // The lines logged so far that hold part.
  std::vector<std::string> Logged(const std::string& part) {
    const std::lock_guard<std::mutex> lock(log_mutex_);
    std::vector<std::string> found;
    for (const std::string& line : log_) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  void AwaitLogged(const std::string& part) {
    AwaitTrue([&] { return !Logged(part).empty(); }, "the line \"" + part + "\"");
  }
  int port() const { return listener_.port(); }

  Listener listener_;
  ServeLimits limits_;
  Gate gate_;
  Gate loop_gate_;
  WorkerPool pool_{1, 4};
  std::atomic<bool> stop_{false};
  std::atomic<bool> served_{false};
  std::atomic<int> routed_{0};
  std::atomic<int> queued_runs_{0};
  // Held by every "/queued" job, as a reservation would be: its count tells how many live.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::thread thread_;
};

// A client that goes while its hash waits in the queue frees its slot at once, and its job is
// dropped unrun, whether it resets or closes plainly (as the game and nginx give up). With two
// slots and the one worker held, each next client can only be served in the slot the one gone
// left.
TEST_F(ServeLoopTest, AClientGoneWhileItsHashIsQueuedEndsAtOnceAndItsJobNeverRuns) {
  limits_.max_connections = 2;
  Start();
  const int held = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  const struct {
    const char* how;
    void (*go)(int fd);
  } ways[] = {
      {"reset", Reset},
      {"plain close", [](int fd) { close(fd); }},
      // The game's CR LF, sent after its head, may come while the job waits: the close behind it
      // must still be seen.
      {"plain close after bytes", [](int fd) {
         send(fd, "\r\n", 2, MSG_NOSIGNAL);
         close(fd);
       }},
  };
  int routed = 1;
  for (const auto& way : ways) {
    const int queued = Sent(port(), Head("/queued"));
    AwaitRouted(++routed);
    way.go(queued);
    const test::Exchanged next = ReadToClose(Sent(port(), Head("/table")));
    EXPECT_EQ(BodyOf(next.reply), "/table for 127.0.0.1") << way.how;
    ++routed;
  }
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(held).reply), "held");
  Stop();
  EXPECT_EQ(queued_runs_, 0);
}

TEST_F(ServeLoopTest, WhenSlotsRunShortTheOldestUnfinishedHeadsAreClosedFirst) {
  limits_.max_connections = 4;
  Start();
  // Accepted in the order they connect; once a request behind them is routed, the loop has
  // looked at the first two, which then had their chance to send a head.
  std::vector<int> slow;
  for (int i = 0; i < 2; ++i) slow.push_back(Sent(port(), "GET /"));
  const int held = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  // Each newcomer takes the slot of the oldest head still unfinished.
  for (int i = 0; i < 2; ++i) slow.push_back(Sent(port(), "GET /"));
  const test::Exchanged fresh = ReadToClose(Sent(port(), Head("/table")));
  EXPECT_EQ(StatusOf(fresh.reply), 200);
  EXPECT_TRUE(fresh.clean_close);
  const std::vector<bool> closed = {ClosedByServer(slow[0]), ClosedByServer(slow[1]),
                                    ClosedByServer(slow[2]), ClosedByServer(slow[3])};
  EXPECT_EQ(closed, (std::vector<bool>{true, true, false, false}));
  // Two closes, one line: a flood of them must not flood the log.
  EXPECT_EQ(Logged("closing the oldest").size(), 1u);
  for (const int fd : slow) close(fd);
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(held).reply), "held");
}

// A connection accepted in the same turn as the newcomer that needs its slot has had no time to
// send its request: it is not closed for the newcomer, who is told the server is busy instead.
// The two connect while the loop is held, so that one turn accepts them both. Nor is a refusal
// cut short for a newcomer of a later turn, which arrives during its pause (250 ms, against a
// loopback connect): that one waits in the listen queue for the next slot.
TEST_F(ServeLoopTest, AConnectionJustAcceptedIsNeverClosedToMakeRoom) {
  limits_.max_connections = 3;
  Start();
  const int held = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  const int stalled = Sent(port(), Head("/stall"));
  loop_gate_.AwaitWaiting(1);
  const int first = Sent(port(), Head("/first"));
  const int second = Sent(port(), Head("/second"));
  loop_gate_.Open();
  // The first is answered and still holds its slot while the second's refusal waits.
  AwaitTrue([first] {
    char byte;
    return recv(first, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }, "the first's reply");
  const int third = Sent(port(), Head("/third"));
  const test::Exchanged b = ReadToClose(second);
  // The stalled one is read last: its close would free a slot.
  EXPECT_EQ(BodyOf(ReadToClose(stalled).reply), "stalled");
  EXPECT_EQ(StatusOf(b.reply), 503) << b.reply;
  EXPECT_EQ(BodyOf(b.reply), "The server is busy; try again in a moment");
  EXPECT_EQ(Logged("newcomers refused with 503").size(), 1u);
  // The first's close frees its slot for the third.
  const test::Exchanged a = ReadToClose(first);
  EXPECT_EQ(BodyOf(a.reply), "/first for 127.0.0.1");
  EXPECT_TRUE(a.clean_close);
  EXPECT_EQ(BodyOf(ReadToClose(third).reply), "/third for 127.0.0.1");
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(held).reply), "held");
}

// A client that has not sent its head in time gets its 408 and the close right after, without
// holding the slot until it closes: with one slot, and the late client still holding its end
// open, the next client is served. (The end of the reply alone shows nothing: the server's
// half-close after any reply gives it.)
TEST_F(ServeLoopTest, AfterA408TheConnectionIsClosedWithoutWaitingForTheClient) {
  limits_.max_connections = 1;
  limits_.head_ms = 100;
  limits_.drain_ms = 60'000;
  Start();
  const int late = Sent(port(), "GET /table HTTP/1.0\n");
  // Read through a copy of the descriptor, so the client's own end stays open.
  const test::Exchanged timed_out = ReadToClose(dup(late));
  EXPECT_EQ(StatusOf(timed_out.reply), 408);
  EXPECT_TRUE(timed_out.clean_close);
  const test::Exchanged next = ReadToClose(Sent(port(), Head("/table")));
  EXPECT_EQ(BodyOf(next.reply), "/table for 127.0.0.1") << "the 408's slot was still held";
  close(late);
}

TEST_F(ServeLoopTest, ATrustedProxyNamesItsClientAndEachClientHasItsOwnLimit) {
  limits_.trusted_proxies = {"127.0.0.1"};
  limits_.max_per_address = 1;
  Start();
  const struct {
    std::string from, headers, peer;
  } cases[] = {
      {"127.0.0.1", "X-Forwarded-For: 10.0.0.9, 10.1.2.3\n", "10.1.2.3"},
      {"127.0.0.1", "x-forwarded-for:10.0.0.7\r\n", "10.0.0.7"},
      {"127.0.0.1", "X-Forwarded-For: 10.0.0.1\nX-Forwarded-For: 10.0.0.2, 10.0.0.3\n", "10.0.0.3"},
      {"127.0.0.1", "X-Forwarded-For: 10.0.0.1, ::1\n", "::1"},
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "X-Forwarded-For: 10.0.0.1, not-an-address\n", "127.0.0.1"},
      {"127.0.0.1", "X-Forwarded-Forward: 10.0.0.1\n", "127.0.0.1"},
      // From anyone else the header is the client's own say, and is ignored.
      {"127.0.0.2", "X-Forwarded-For: 10.0.0.1\n", "127.0.0.2"},
  };
  for (const auto& c : cases) {
    const test::Exchanged e = ReadToClose(Sent(port(), Head("/table", c.headers), c.from));
    EXPECT_EQ(BodyOf(e.reply), "/table for " + c.peer) << c.headers;
  }
  // One client's connection held open through the proxy: its next is refused, another client's
  // through the same proxy is served.
  const int held = Sent(port(), Head("/hold", "X-Forwarded-For: 10.0.0.5\n"));
  gate_.AwaitWaiting(1);
  const test::Exchanged same = ReadToClose(
      Sent(port(), Head("/table", "X-Forwarded-For: 10.0.0.5\n")));
  EXPECT_EQ(StatusOf(same.reply), 429);
  const test::Exchanged other = ReadToClose(
      Sent(port(), Head("/table", "X-Forwarded-For: 10.0.0.6\n")));
  EXPECT_EQ(BodyOf(other.reply), "/table for 10.0.0.6");
  EXPECT_EQ(Logged("connections over the limit of 1 from 10.0.0.5 refused with 429").size(), 1u);
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(held).reply), "held");
}

// Behind a trusted proxy each client counts under its /64 and its /48 too, as on IPv6 every
// connection can come from an address of its own: fresh addresses of a full network are
// refused, another site's client is served.
TEST_F(ServeLoopTest, ATrustedProxysClientsAreCountedByTheirNetworks) {
  limits_.trusted_proxies = {"127.0.0.1"};
  limits_.max_per_v6_network = 1;
  limits_.max_per_v6_site = 2;
  Start();
  const auto via = [this](const std::string& path, const std::string& client) {
    return Sent(port(), Head(path, "X-Forwarded-For: " + client + "\n"));
  };
  const int running = via("/hold", "2001:db8:0:1::1");
  gate_.AwaitWaiting(1);
  const test::Exchanged same_64 = ReadToClose(via("/table", "2001:db8:0:1::2"));
  EXPECT_EQ(BodyOf(same_64.reply), "Too many connections from your network; try again later");
  const int queued = via("/hold", "2001:db8:0:2::1");
  // The refused one was never routed.
  AwaitRouted(2);
  EXPECT_EQ(StatusOf(ReadToClose(via("/table", "2001:db8:0:3::1")).reply), 429);
  EXPECT_EQ(BodyOf(ReadToClose(via("/table", "2001:db8:1::1")).reply),
            "/table for 2001:db8:1::1");
  EXPECT_EQ(Logged("connections over the limit of 1 from 2001:db8:0:1::/64 refused with 429")
                .size(),
            1u);
  EXPECT_EQ(Logged("connections over the limit of 2 from 2001:db8:0::/48 refused with 429").size(),
            1u);
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(running).reply), "held");
  EXPECT_EQ(BodyOf(ReadToClose(queued).reply), "held");
}

// A job still queued when its client can no longer use the reply is dropped unrun, what it held
// goes with it, and its client is told the server is busy; the job already running is not cut
// by the same deadline.
TEST_F(ServeLoopTest, AJobStillQueuedAtItsClientsDeadlineIsDroppedAndAnswered503) {
  limits_.queue_ms = 100;
  Start();
  const int running = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  const auto sent = Clock::now();
  const test::Exchanged late = ReadToClose(Sent(port(), Head("/queued")));
  // After the refusal's pause, as a full queue's 503: a client retrying at once cannot resubmit
  // at once.
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(limits_.queue_ms + kRefusalPauseMs));
  EXPECT_EQ(StatusOf(late.reply), 503);
  EXPECT_EQ(BodyOf(late.reply), "The server is busy; try again in a moment");
  EXPECT_EQ(token_.use_count(), 1) << "the dropped job is still held";
  EXPECT_EQ(Logged("jobs still queued 100 ms after their request dropped unrun and answered 503")
                .size(),
            1u);
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(running).reply), "held");
  Stop();
  EXPECT_EQ(queued_runs_, 0);
}

// A job still running when its client must have its reply (a hash on a machine short of CPU can
// outlast the whole wait) does not keep the client waiting: it is told the server is busy then,
// while the job runs on; the job's reply, when it comes, is dropped, and the loop serves on. The
// client's wait is a quarter of what the loop is given before it counts as hung.
TEST_F(ServeLoopTest, AJobStillRunningWhenItsClientMustBeAnsweredIsAnswered503ThenAndRunsOn) {
  limits_.answer_ms = static_cast<int>(
      std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(Patience() / 4)
                               .count()));
  Start();
  const int running = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  const test::Exchanged late = ReadToClose(running);
  EXPECT_EQ(StatusOf(late.reply), 503);
  EXPECT_EQ(BodyOf(late.reply), "The server is busy; try again in a moment");
  EXPECT_TRUE(late.clean_close);
  EXPECT_EQ(Logged("jobs still running " + std::to_string(limits_.answer_ms) +
                   " ms after their request answered 503 (they run on, and what they store is"
                   " kept)")
                .size(),
            1u);
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(Sent(port(), Head("/queued"))).reply), "queued");
  EXPECT_EQ(BodyOf(ReadToClose(Sent(port(), Head("/table"))).reply), "/table for 127.0.0.1");
}

// A request that reached the machine while the loop was held elsewhere has had its client's
// wait counted since it came, not since the loop read it: read after the whole of that wait, it
// is answered busy at once, without the refusal's pause and without its job ever running for a
// client who has given up.
TEST_F(ServeLoopTest, ARequestReadLateIsAnsweredByItsClientsDeadlineFromItsArrival) {
  limits_.answer_ms = 50;
  Start();
  const int stalling = Sent(port(), Head("/stall"));
  loop_gate_.AwaitWaiting(1);
  const int late = Sent(port(), Head("/queued"));
  std::this_thread::sleep_for(std::chrono::milliseconds(limits_.answer_ms));
  loop_gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(stalling).reply), "stalled");
  const test::Exchanged e = ReadToClose(late);
  EXPECT_EQ(StatusOf(e.reply), 503);
  EXPECT_EQ(BodyOf(e.reply), "The server is busy; try again in a moment");
  Stop();
  EXPECT_EQ(queued_runs_, 0);
}

// Each address over its connection limit is one line, but a flood from many addresses writes
// no more lines than one from a few.
TEST_F(ServeLoopTest, ConnectionsOverTheLimitFromManyAddressesWriteAFewLines) {
  limits_.max_per_address = 1;
  Start();
  constexpr int kAddresses = 2 * static_cast<int>(LogThrottle::kLinesPerKind);
  std::vector<int> held;
  for (int i = 1; i <= kAddresses; ++i) {
    const std::string from = "127.0.9." + std::to_string(i);
    // Counted from its accept, though it has sent nothing yet.
    held.push_back(Sent(port(), "", from));
    EXPECT_EQ(StatusOf(test::ReadToClose(Sent(port(), Head("/table"), from)).reply), 429) << from;
  }
  EXPECT_EQ(Logged("connections over the limit of 1 from").size(), LogThrottle::kLinesPerKind);
  for (const int fd : held) close(fd);
}

// Listening on "::", the loop takes clients of both families and writes each as a listener of
// its own family would: an IPv4 client as plain IPv4, never as the IPv6 address it arrives under
// there. Proxies, and the clients they name, are compared in that one form however they were
// written.
TEST_F(ServeLoopTest, OnBothFamiliesEachClientAndProxyIsWrittenInOneForm) {
  std::string error;
  ASSERT_TRUE(listener_.Listen("::", 0, &error)) << error;
  limits_.trusted_proxies = {"0:0::1", "::ffff:127.0.0.2"};
  Start();
  const struct {
    std::string from, headers, peer;
  } cases[] = {
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "X-Forwarded-For: 10.0.0.1\n", "127.0.0.1"},
      {"::1", "", "::1"},
      {"::1", "X-Forwarded-For: 2001:DB8:0:0::5\n", "2001:db8::5"},
      {"::1", "X-Forwarded-For: ::ffff:10.0.0.8\n", "10.0.0.8"},
      {"127.0.0.2", "X-Forwarded-For: 10.0.0.9\n", "10.0.0.9"},
  };
  for (const auto& c : cases) {
    const test::Exchanged e = ReadToClose(Sent(port(), Head("/table", c.headers), c.from));
    EXPECT_EQ(BodyOf(e.reply), "/table for " + c.peer) << c.from << " " << c.headers;
  }
}

TEST(CanonicalAddressTest, EachAddressHasOneText) {
  const struct {
    std::string given, canonical;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
      {"0:0::1", "::1"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"::ffff:10.1.2.3", "10.1.2.3"},
      {"::FFFF:a01:203", "10.1.2.3"},
      {"2001:DB8::0:1", "2001:db8::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"::", "::"},
      // Not numeric addresses: a name, a bracketed URL host, a short form inet_pton refuses.
      {"localhost", ""},
      {"[::1]", ""},
      {"10.1.2", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalAddress(c.given), c.canonical) << c.given;
}

// On the stop, the hash running, the one queued and a head still arriving are all answered;
// whoever connects after it is refused at once.
TEST_F(ServeLoopTest, AStopAnswersWhatIsInFlightAndRefusesNewcomers) {
  Start();
  const int held = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  const int queued = Sent(port(), Head("/queued"));
  const int half = Sent(port(), "GET /table HTT");
  AwaitRouted(2);
  stop_ = true;
  AwaitLogged("stopping: no new connections; answering the 3 open");
  EXPECT_LT(test::ConnectTo("127.0.0.1", port()), 0);
  send(half, "P/1.0\n\n", 7, MSG_NOSIGNAL);
  EXPECT_EQ(BodyOf(ReadToClose(half).reply), "/table for 127.0.0.1");
  gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(held).reply), "held");
  EXPECT_EQ(BodyOf(ReadToClose(queued).reply), "queued");
  Join();
  EXPECT_TRUE(Logged("unanswered").empty());
}

// Clients whose connects the loop has not yet taken from the listen queue when the stop comes
// have sent their requests too, and are answered. The loop is held inside a routing call while
// they connect, so they are still in the queue, unaccepted, when it next looks at the stop.
TEST_F(ServeLoopTest, AStopAnswersTheClientsStillInTheListenQueue) {
  Start();
  const int stalling = Sent(port(), Head("/stall"));
  loop_gate_.AwaitWaiting(1);
  std::vector<int> queued;
  for (int i = 0; i < 3; ++i) queued.push_back(Sent(port(), Head("/table")));
  stop_ = true;
  loop_gate_.Open();
  EXPECT_EQ(BodyOf(ReadToClose(stalling).reply), "stalled");
  for (const int fd : queued) {
    const test::Exchanged e = ReadToClose(fd);
    EXPECT_TRUE(e.clean_close);
    EXPECT_EQ(BodyOf(e.reply), "/table for 127.0.0.1");
  }
  Join();
  EXPECT_EQ(Logged("answering the 4 open").size(), 1u);
}

TEST_F(ServeLoopTest, AStopWaitsNoLongerThanItsLimit) {
  limits_.finish_ms = 100;
  Start();
  const int held = Sent(port(), Head("/hold"));
  gate_.AwaitWaiting(1);
  stop_ = true;
  Join();
  EXPECT_EQ(Logged("stopped with 1 connections unanswered").size(), 1u);
  EXPECT_TRUE(ReadToClose(held).reply.empty());
}

}  // namespace
}  // namespace ku_score_server
