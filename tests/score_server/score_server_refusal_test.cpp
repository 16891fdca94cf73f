// What a refused request costs its player and what it tells them: a login the server never
// checked (its job refused by a full queue, displaced, cancelled or dropped at a stop) costs no
// failure of the name; logins refused while others of the same name run are told so, not that
// they failed; every 429 and 503 names its status rightly and says when to come back; and a
// storage error repeated for every request is one line with its count.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "game_requests.h"
#include "http_message.h"
#include "loopback_client.h"
#include "score_server.h"
#include "temp_folder.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::LoginPath;
using test::StatusOf;

const char kPeer[] = "10.0.0.1";
const char kManyFailures[] = "Too many failed logins for this name; try again later";
const char kAccepted[] = "Password Correct|Hi";
const char kBeingChecked[] =
    "A login for this name is already being checked; try again in a moment";

// The value of reply's Retry-After line, or -1 when it has none.
int RetryAfter(const std::string& reply) {
  const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
  const size_t at = head.find("\r\nRetry-After: ");
  return at == std::string::npos ? -1 : std::stoi(head.substr(at + 15));
}

std::string StatusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

// A server with the default limits for names (five failures, then one per 30 s) and none other,
// and one account.
class RefusalTest : public ::testing::Test {
 protected:
  RefusalTest() {
    std::string error;
    EXPECT_TRUE(server_.Open(":memory:", &error)) << error;
    server_.SetHashCost(1);
    server_.SetLog([](const std::string&) {});
    server_.SetMessageOfTheDay("Hi");
    ClientLimits limits = NoClientLimits();
    limits.failures = ClientLimits().failures;
    server_.SetLimits(limits);
    EXPECT_TRUE(server_.AddAccount("Kestrel", "secret"));
  }
  Routed Route(const std::string& password) {
    return server_.Route(GameRequest(LoginPath("Kestrel", password)), kPeer);
  }
  std::string Login(const std::string& password) {
    return server_.Answer(GameRequest(LoginPath("Kestrel", password)), kPeer);
  }

  ScoreServer server_;
};

// A pool of one worker held busy until its queue has been emptied by the pool itself, so that
// the jobs queued behind it never run.
class HeldPool {
 public:
  explicit HeldPool(size_t queue_limit) : pool_(std::make_unique<WorkerPool>(1, queue_limit)) {
    std::shared_future<void> released = release_.get_future().share();
    std::promise<void> running;
    std::future<void> started = running.get_future();
    pool_->TrySubmit(0, {"192.0.2.1", 0}, [released, &running] {
      running.set_value();
      released.wait();
      return std::string();
    });
    started.wait();
  }
  ~HeldPool() {
    if (pool_ != nullptr) Stop();
  }
  WorkerPool& pool() { return *pool_; }
  // A job of its own for address that stands in the queue and never runs.
  bool SubmitFiller(uint64_t id, const std::string& address) {
    return pool_->TrySubmit(id, {address, 0}, [] { return std::string("filler"); });
  }
  // Stops the pool with its queue unrun: the worker is let go only by the destruction of a
  // job queued last, which the stop's clearing of the queue does.
  // False when the job could not be queued (then the worker was let go at once).
  bool Stop() {
    struct ReleaseWhenDropped {
      std::promise<void>* release;
      ~ReleaseWhenDropped() { release->set_value(); }
    };
    auto sentinel = std::make_shared<ReleaseWhenDropped>(&release_);
    const bool queued = pool_->TrySubmit(UINT64_MAX, {"192.0.2.2", 0},
                                         [sentinel = std::move(sentinel)] { return std::string(); });
    pool_.reset();
    return queued;
  }
  // The ids of the jobs the pool dropped for others so far.
  std::vector<uint64_t> Dropped() {
    std::vector<uint64_t> ids;
    for (const WorkerPool::Done& d : pool_->TakeDone()) {
      if (d.dropped) ids.push_back(d.id);
    }
    return ids;
  }

 private:
  std::promise<void> release_;
  std::unique_ptr<WorkerPool> pool_;
};

// The player's own logins come while the server is busy and are never checked, by each way a
// queued job can end unrun; the name's five failures stay whole, so the next login is checked
// and accepted.
TEST_F(RefusalTest, LoginsNeverCheckedCostTheNameNoFailure) {
  const auto network = [](int i) { return "10." + std::to_string(i + 1) + ".0.1"; };
  using Refuse = std::function<void(HeldPool&, std::vector<WorkerPool::Job>&)>;
  const auto queue = [](HeldPool& held, std::vector<WorkerPool::Job>& jobs, bool failing) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      ASSERT_TRUE(held.pool().TrySubmit(i + 1, {kPeer, failing}, std::move(jobs[i])));
    }
  };
  const struct {
    const char* how;
    size_t queue_limit;
    Refuse refuse;
  } cases[] = {
      {"refused by a full queue", 5,
       [&](HeldPool& held, std::vector<WorkerPool::Job>& jobs) {
         for (int i = 0; i < 5; ++i) ASSERT_TRUE(held.SubmitFiller(100 + i, network(i)));
         for (size_t i = 0; i < jobs.size(); ++i) {
           // Failing, so that it stands worse than every filler.
           ASSERT_FALSE(held.pool().TrySubmit(i + 1, {kPeer, true}, std::move(jobs[i])));
         }
       }},
      {"displaced", 5,
       [&](HeldPool& held, std::vector<WorkerPool::Job>& jobs) {
         // Queued as failing, so that any other network's job stands better.
         queue(held, jobs, true);
         for (int i = 0; i < 5; ++i) ASSERT_TRUE(held.SubmitFiller(100 + i, network(i)));
         EXPECT_EQ(held.Dropped().size(), 5u);
       }},
      {"cancelled as its client went", 5,
       [&](HeldPool& held, std::vector<WorkerPool::Job>& jobs) {
         queue(held, jobs, false);
         for (size_t i = 0; i < jobs.size(); ++i) held.pool().Cancel(i + 1);
       }},
      {"dropped at the stop", 6,
       [&](HeldPool& held, std::vector<WorkerPool::Job>& jobs) {
         queue(held, jobs, false);
         EXPECT_TRUE(held.Stop());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // A name of its own, as the last login of a case leaves its password remembered.
    const std::string name = "Kestrel" + std::to_string(&c - cases);
    ASSERT_TRUE(server_.AddAccount(name, "secret"));
    const std::string path = LoginPath(name, "secret");
    std::vector<WorkerPool::Job> jobs;
    for (int i = 0; i < 5; ++i) {
      Routed routed = server_.Route(GameRequest(path), kPeer);
      ASSERT_TRUE(routed.job) << i << " " << BodyOf(routed.reply);
      jobs.push_back(std::move(routed.job));
    }
    {
      HeldPool held(c.queue_limit);
      c.refuse(held, jobs);
      jobs.clear();
    }
    EXPECT_EQ(BodyOf(server_.Answer(GameRequest(path), kPeer)), kAccepted);
  }
}

// Six logins of one player at once with the right password: five are checked, and the sixth is
// told that a login of the name is being checked, not that logins failed; the five pass and the
// next is accepted. Only failures that took place slow the name, and then the refusal says so
// with the name's own wait.
TEST_F(RefusalTest, LoginsOfANameBeingCheckedAreToldSoNotThatTheyFailed) {
  std::vector<Routed> routed;
  for (int i = 0; i < 6; ++i) routed.push_back(Route("secret"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(routed[i].job) << i;
  ASSERT_FALSE(routed[5].job);
  EXPECT_TRUE(routed[5].refusal);
  EXPECT_EQ(StatusOf(routed[5].reply), 429);
  EXPECT_EQ(BodyOf(routed[5].reply), kBeingChecked);
  EXPECT_GE(RetryAfter(routed[5].reply), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(BodyOf(routed[i].job()), kAccepted) << i;
  EXPECT_EQ(BodyOf(Login("secret")), kAccepted);

  // Five wrong ones at once: while they run, a sixth is told they are being checked; once they
  // have failed, even the right password waits out the name's refill.
  const auto before = std::chrono::steady_clock::now();
  routed.clear();
  for (int i = 0; i < 5; ++i) routed.push_back(Route("guess" + std::to_string(i)));
  EXPECT_EQ(BodyOf(Route("guess5").reply), kBeingChecked);
  for (Routed& r : routed) {
    ASSERT_TRUE(r.job);
    EXPECT_EQ(StatusOf(r.job()), 403);
  }
  const std::string slowed = Login("secret");
  const auto waited = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                              before);
  EXPECT_EQ(StatusOf(slowed), 429);
  EXPECT_EQ(BodyOf(slowed), kManyFailures);
  // One failure comes back each 30 s, counted from the fifth's reservation.
  EXPECT_LE(RetryAfter(slowed), 30);
  EXPECT_GE(RetryAfter(slowed), 30 - waited.count());
}

// A check that ends without settling its reservation (here a registration) gives it back before
// its reply is sent, not when its job is destroyed later: the client may try again the moment it
// reads the reply, and must find the name's room whole.
TEST_F(RefusalTest, AReservationLeftUnsettledGoesBackBeforeTheReply) {
  ClientLimits limits = NoClientLimits();
  limits.failures = 1;
  server_.SetLimits(limits);
  Routed registration = server_.Route(GameRequest(LoginPath("Newcomer", "secret")), kPeer);
  ASSERT_TRUE(registration.job);
  ASSERT_EQ(BodyOf(registration.job()).rfind("Welcome!|", 0), 0u);
  // The job is still held, as a worker holds it until it has handed its reply over.
  Routed next = server_.Route(GameRequest(LoginPath("Newcomer", "guess")), kPeer);
  ASSERT_TRUE(next.job) << BodyOf(next.reply);
  EXPECT_EQ(StatusOf(next.job()), 403);
}

// Each refusal's status line names its own status, and every 429 and 503 says when to come back:
// the pace's own refill where the server knows it, a short wait for a busy server.
TEST_F(RefusalTest, RefusalsNameTheirStatusAndSayWhenToComeBack) {
  ClientLimits limits = NoClientLimits();
  limits.checks = 1;
  limits.checks_window = std::chrono::hours(1);
  limits.registrations = 1;
  limits.registrations_window = std::chrono::hours(2);
  server_.SetLimits(limits);
  const auto before = std::chrono::steady_clock::now();
  const auto login = [&](const std::string& name, const std::string& peer) {
    return server_.Answer(GameRequest(LoginPath(name, "secret")), peer);
  };
  ASSERT_EQ(StatusOf(login("Kestrel", "10.0.0.2")), 200);
  const std::string over_checks = login("Kestrel", "10.0.0.2");
  ASSERT_EQ(StatusOf(login("Wren", "10.0.0.3")), 200);
  server_.SetLimits([&] {
    ClientLimits registrations = limits;
    registrations.checks = 0;
    return registrations;
  }());
  ASSERT_EQ(StatusOf(login("Wren1", "10.0.0.3")), 200);
  const std::string over_registrations = login("Wren2", "10.0.0.3");
  const int waited = static_cast<int>(
      std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - before).count());
  const struct {
    const char* what;
    std::string reply;
    std::string status_line;
    int retry_at_least, retry_at_most;  // -1: no Retry-After
  } cases[] = {
      {"address over its checks", over_checks, "HTTP/1.0 429 Too Many Requests", 3600 - waited,
       3600},
      {"address over its registrations", over_registrations, "HTTP/1.0 429 Too Many Requests",
       7200 - waited, 7200},
      {"busy", Reply(503, "The server is busy; try again in a moment"),
       "HTTP/1.0 503 Service Unavailable", 1, 1},
      {"over connections", Reply(429, "Too many connections from your address; try again later"),
       "HTTP/1.0 429 Too Many Requests", 1, 1},
      {"failed", Reply(500, "The server could not answer this request"),
       "HTTP/1.0 500 Internal Server Error", -1, -1},
      {"accepted", login("Kestrel", "10.0.0.4"), "HTTP/1.0 200 OK", -1, -1},
      {"wrong password", server_.Answer(GameRequest(LoginPath("Kestrel", "guess")), "10.0.0.4"),
       "HTTP/1.0 403 Forbidden", -1, -1},
      {"no table", NotFoundPage(), "HTTP/1.0 404 Not Found", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusLine(c.reply), c.status_line) << c.what;
    EXPECT_GE(RetryAfter(c.reply), c.retry_at_least) << c.what;
    EXPECT_LE(RetryAfter(c.reply), c.retry_at_most) << c.what;
  }
}

// A store that refuses every write at once, as a full disk does (a trigger stands in for the
// disk): every upload is refused with 503 and says when to come back, and the operator reads one
// line per address, the next one let through telling how many it stands for.
TEST(RefusalStorageTest, AStorageErrorOnEveryRequestIsOneLineWithItsCount) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/full.db";
  ScoreServer server;
  std::string error;
  ASSERT_TRUE(server.Open(path, &error)) << error;
  server.SetHashCost(1);
  server.SetLimits(NoClientLimits());
  std::vector<std::string> lines;
  server.SetLog([&lines](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(server.AddAccount("Kestrel", "secret"));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TRIGGER full BEFORE INSERT ON best_records"
                         " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  const auto upload = [&](const std::string& peer) {
    return server.Answer(
        GameRequest(test::UploadPath("Kestrel", "secret", test::LocalRecord(10, "K"))), peer);
  };
  for (int i = 0; i < 20; ++i) {
    const std::string reply = upload(i % 2 == 0 ? "10.0.0.1" : "10.0.0.2");
    ASSERT_EQ(StatusOf(reply), 503) << i;
    EXPECT_EQ(BodyOf(reply), "Scores cannot be stored now");
    EXPECT_GE(RetryAfter(reply), 1);
  }
  const std::string line = "storage error while storing an upload: database or disk is full";
  EXPECT_EQ(lines, (std::vector<std::string>{line, line}));
  server.SetLogWindow(std::chrono::seconds(0));
  upload("10.0.0.1");
  EXPECT_EQ(lines.back(), line + " (and 9 more like it since the last)");
}

}  // namespace
}  // namespace ku_score_server
