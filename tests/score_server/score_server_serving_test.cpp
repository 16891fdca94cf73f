// The score server served in this process by the real loop and a worker pool: refusals for a
// limit wait out their pause before they go (a client retrying at once cannot keep the loop busy
// with refusals), and logins and uploads make their way through the workers.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "game_requests.h"
#include "listener.h"
#include "loopback_client.h"
#include "score_server.h"
#include "serve_loop.h"
#include "worker_pool.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::StatusOf;

class ScoreServerServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Open(":memory:", &error)) << error;
    server_.SetHashCost(1);
    server_.SetLog([](const std::string&) {});
    ASSERT_TRUE(listener_.Listen("127.0.0.1", 0, &error)) << error;
    serving_ = std::thread([this] {
      const Router route = [this](const std::string& head, const std::string& peer) {
        return server_.Route(head, peer);
      };
      Serve(listener_, route, &pool_, stop_);
    });
  }
  void TearDown() override {
    stop_ = true;
    serving_.join();
  }
  // The reply to path from the address from, and the milliseconds from the request's last byte
  // to the reply's end.
  std::pair<std::string, double> Timed(const std::string& path, const std::string& from) {
    const int fd = test::ConnectTo("127.0.0.1", listener_.port(), from);
    if (fd < 0) return {};
    const std::string request = GameRequest(path) + "\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto sent = std::chrono::steady_clock::now();
    const test::Exchanged e = test::ReadToClose(fd);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - sent;
    return {e.reply, took.count()};
  }

  ScoreServer server_;
  Listener listener_;
  WorkerPool pool_{2, 16};
  std::atomic<bool> stop_{false};
  std::thread serving_;
};

TEST_F(ScoreServerServingTest, ARefusalForALimitComesOnlyAfterItsPause) {
  ClientLimits limits = NoClientLimits();
  limits.checks = 1;
  server_.SetLimits(limits);
  ASSERT_TRUE(server_.AddAccount("Kestrel", "secret"));
  EXPECT_EQ(StatusOf(Timed(test::LoginPath("Kestrel", "secret"), "127.0.0.2").first), 200);
  const auto [refused, ms] = Timed(test::LoginPath("Kestrel", "secret"), "127.0.0.2");
  EXPECT_EQ(StatusOf(refused), 429);
  EXPECT_EQ(BodyOf(refused), "Too many logins from your address; try again later");
  // The pause is a quarter of a second: written out, so that shortening it shows here.
  EXPECT_GE(ms, 250.0);
  // Another address is not refused, and its answer does not wait for a pause.
  EXPECT_EQ(StatusOf(Timed(test::LoginPath("Kestrel", "secret"), "127.0.0.3").first), 200);
}

TEST_F(ScoreServerServingTest, LoginsAndUploadsGoThroughTheWorkers) {
  server_.SetLimits(NoClientLimits());
  const std::string path = test::LoginPath("Wren", "secret");
  EXPECT_EQ(BodyOf(Timed(path, "127.0.0.2").first).rfind("Welcome!|", 0), 0u);
  EXPECT_EQ(StatusOf(Timed(test::LoginPath("Wren", "wrong"), "127.0.0.2").first), 403);
  EXPECT_EQ(BodyOf(Timed(test::UploadPath("Wren", "secret", test::LocalRecord(60, "Wren")),
                         "127.0.0.4").first),
            "Score received");
  EXPECT_EQ(BodyOf(Timed(test::TablePath("0"), "127.0.0.5").first).rfind("60|Wren|", 0), 0u);
}

}  // namespace
}  // namespace ku_score_server
