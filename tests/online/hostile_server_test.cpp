// The online path against servers that misbehave on 127.0.0.1: silent, dripping, endless, with a
// broken status line, or breaking off with a reset. Each exchange must end by its deadline as a
// failed exchange does, and leave the stored account and the score file as they were; a server
// that is only slow is waited for until then.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/front_end_state.h"
#include "online/http_client.h"
#include "online/online_refresh.h"
#include "online/online_state.h"
#include "online/online_tab.h"
#include "online/score_requests.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/tcp.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "loopback_server.h"
#include "online_loop_state.h"
#include "support/harness.h"

namespace cv {
namespace {

using Clock = std::chrono::steady_clock;
using test::GameFolder;
using test::ResetOnlineLoop;
using test::ScriptedServer;

struct Hostile {
  const char* what;
  ScriptedServer::Script script;
};

// Each would pass for a welcome if it were read as a reply at all.
std::vector<Hostile> HostileServers() {
  const std::string welcome = "HTTP/1.0 200 OK\r\n\r\nWelcome!|motd\r\n";
  return {
      {"silent", {"", false}},
      {"slow drip", {welcome + std::string(60, 'x'), true, 250}},
      {"huge reply", {"HTTP/1.0 200 OK\r\n\r\n" + std::string(4 * kMaxReplyBytes, 'z')}},
      {"malformed status", {"\x01\xff BROKEN 2OO\r\nWelcome!|motd\r\n"}},
      {"reset before data", {"", true, 0, true}},
      {"reset after data", {"HTTP/1.0 200 OK\r\n\r\nWelc", true, 0, true}},
  };
}

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOnlineLoop();
    saved_server_ = ScoreServer;
    plat::ChangeDir(folder_.game());
    RegName = "Kestrel";
    RegPass = "secret";
    MOTD.fill("");
    motds = 0;
    auto best = std::make_shared<Scores>();
    best->Score = 500;
    best->Name = "Kestrel";
    Highscores = {best};
    ThisIsHigh = best;
    SaveScores();
    file_before_ = GameFolder::ReadFile(kScoreFileName);
    ASSERT_FALSE(file_before_.empty());
  }
  void TearDown() override {
    ScoreServer = saved_server_;
    plat::InjectMouseButton(1, false);
    Highscores.clear();
    AltScores.clear();
    ThisIsHigh = High = nullptr;
    RegName = RegPass = "";
    ResetOnlineLoop();
  }
  // The account and the file as they were before the exchange.
  void ExpectNothingStoredChanged() const {
    EXPECT_EQ(RegName, "Kestrel");
    EXPECT_EQ(RegPass, "secret");
    EXPECT_EQ(GameFolder::ReadFile(kScoreFileName), file_before_);
  }
  // The bound of `exchanges` exchanges in a row, with room for a loaded machine's scheduling.
  static Clock::duration Bound(int exchanges) {
    return std::chrono::milliseconds(exchanges * kExchangeDeadlineMs + 1500);
  }

  GameFolder folder_;
  ScoreServerAddress saved_server_;
  std::string file_before_;
};

TEST_F(HostileServerTest, LoginEndsByTheDeadlineAsAFailedLogin) {
  for (const Hostile& h : HostileServers()) {
    SCOPED_TRACE(h.what);
    ScriptedServer server({h.script});
    ASSERT_TRUE(server.listening());
    ScoreServer = {"127.0.0.1", server.port()};
    ResetOnlineLoop();
    const Clock::time_point start = Clock::now();
    LoginAttempt();
    EXPECT_LT(Clock::now() - start, Bound(1));
    EXPECT_EQ(LoggedIn, 0);
    EXPECT_EQ(LoginFailed, 1);
    EXPECT_EQ(RefreshState, 0);
    EXPECT_EQ(motds, 0);
    EXPECT_LE(OnlineReply.size(), kMaxReplyBytes);
    ExpectNothingStoredChanged();
    server.Join();
  }
}

TEST_F(HostileServerTest, ALoginAnsweredWholeLateButBeforeTheDeadlineIsAccepted) {
  // Silent for four fifths of the exchange's time, then the whole welcome at once: a slow server,
  // not a broken one.
  ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nWelcome!|motd\r\n", true, 0, false, kExchangeDeadlineMs * 4 / 5}});
  ASSERT_TRUE(server.listening());
  ScoreServer = {"127.0.0.1", server.port()};
  LoginAttempt();
  EXPECT_EQ(LoggedIn, 1) << OnlineReply;
  EXPECT_EQ(LoginFailed, 0);
  EXPECT_EQ(RefreshState, 1);
  EXPECT_EQ(MOTD[1], "motd");
  server.Join();
}

TEST_F(HostileServerTest, RefreshEndsByTheDeadlinesOfItsTwoExchanges) {
  for (const Hostile& h : HostileServers()) {
    SCOPED_TRACE(h.what);
    // The download, then the upload of the local best, which the failed download allows.
    ScriptedServer server({h.script, h.script});
    ASSERT_TRUE(server.listening());
    ScoreServer = {"127.0.0.1", server.port()};
    ResetOnlineLoop();
    LoggedIn = 1;
    RefreshState = 1;
    AltScores.clear();
    OnlinePurgeStep();
    const Clock::time_point start = Clock::now();
    OnlineTableRefresh();
    EXPECT_LT(Clock::now() - start, Bound(2));
    EXPECT_EQ(RefreshState, 3);
    EXPECT_EQ(RefreshUploads, 1);
    // None of these replies holds a record line.
    EXPECT_TRUE(AltScores.empty());
    ExpectNothingStoredChanged();
    server.Join();
  }
}

TEST(HostLookupTest, EndsByTheDeadlineAndSkipsNumericHosts) {
  // Shared with the lookup threads, which may outlive a wait that gave up on them.
  auto lookups = std::make_shared<std::atomic<int>>(0);
  auto release = std::make_shared<std::atomic<bool>>(false);
  // A name server that answers only after the test has given up on it.
  plat::SetHostResolverForTesting([lookups, release](const std::string&, uint32_t* address) {
    ++*lookups;
    for (int i = 0; i < 200 && !*release; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *address = plat::LoopbackIPv4();
    return true;
  });
  uint32_t address = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(plat::LookupIPv4("scores.example", &address, plat::DeadlineAfter(300)));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  // The wait gave up on a lookup thread that a loaded machine may not even have started yet.
  const Clock::time_point asked_by = Clock::now() + std::chrono::seconds(20);
  while (*lookups == 0 && Clock::now() < asked_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(*lookups, 1);
  EXPECT_TRUE(plat::LookupIPv4("127.0.0.1", &address, plat::DeadlineAfter(300)));
  EXPECT_EQ(address, plat::LoopbackIPv4());
  EXPECT_EQ(*lookups, 1);  // a numeric host asks nobody
  // A past deadline asks nobody either.
  EXPECT_FALSE(plat::LookupIPv4("scores.example", &address, plat::DeadlineAfter(-1)));
  EXPECT_EQ(*lookups, 1);
  *release = true;
  // An answer in time is taken.
  EXPECT_TRUE(plat::LookupIPv4("scores.example", &address, plat::DeadlineAfter(3000)));
  EXPECT_EQ(address, plat::LoopbackIPv4());
  plat::SetHostResolverForTesting(nullptr);
}

}  // namespace
}  // namespace cv
