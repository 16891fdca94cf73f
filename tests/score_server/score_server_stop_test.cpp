// The score_server program's stop: on SIGTERM (or SIGHUP) the logins already queued at the real
// hashing cost and the heads still arriving are all answered before it exits, and a second stop
// signal ends it at once; a stop signal ignored when it started (as nohup ignores SIGHUP) stays
// ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::GameRequest;
using test::StatusOf;

// A connection that has sent the first part of a table request's head.
int HalfSentHead(int port) {
  const int fd = test::ConnectTo("127.0.0.1", port);
  const std::string part = GameRequest(test::TablePath("0")).substr(0, 20);
  if (fd >= 0) send(fd, part.data(), part.size(), MSG_NOSIGNAL);
  return fd;
}

// Sends the rest of HalfSentHead's request and expects its whole answer.
void FinishHead(int fd) {
  const std::string rest = GameRequest(test::TablePath("0")).substr(20) + "\r\n";
  send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
  const test::Exchanged e = test::ReadToClose(fd);
  EXPECT_TRUE(e.clean_close);
  EXPECT_EQ(StatusOf(e.reply), 404) << e.reply;
}

TEST(ScoreServerStopTest, ASigtermAnswersTheQueuedLoginsAndTheHeadsStillArriving) {
  const test::TempFolder folder;
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db", "--workers", "2",
                              "--address-connections", "0", "--logins", "0"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  ASSERT_EQ(BodyOf(test::Exchange(port, GameRequest(test::LoginPath("Kestrel", "secret"))).reply)
                .rfind("Welcome!|", 0),
            0u);

  // Enough to be queued when the signal comes, few enough for two workers to finish within the
  // stop's 10 s on a crowded machine.
  constexpr int kLogins = 6;
  std::vector<test::Exchanged> logins(kLogins);
  std::atomic<int> sent{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kLogins; ++i) {
    threads.emplace_back([&, i] {
      const int fd = test::ConnectTo("127.0.0.1", port);
      const std::string request = GameRequest(test::LoginPath("Kestrel", "secret")) + "\r\n";
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      ++sent;
      logins[static_cast<size_t>(i)] = test::ReadToClose(fd);
    });
  }
  std::vector<int> heads;
  for (int i = 0; i < 10; ++i) heads.push_back(HalfSentHead(port));
  while (sent < kLogins) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.Signal(SIGTERM);
  ASSERT_TRUE(server.AwaitError("stopping: no new connections"));
  const int late = test::ConnectTo("127.0.0.1", port);
  EXPECT_LT(late, 0);
  if (late >= 0) close(late);
  for (const int fd : heads) FinishHead(fd);
  for (std::thread& t : threads) t.join();
  for (const test::Exchanged& e : logins) {
    EXPECT_TRUE(e.clean_close);
    EXPECT_EQ(BodyOf(e.reply).rfind("Password Correct|", 0), 0u) << e.reply;
  }
  EXPECT_EQ(server.Stop(0), 0);
  EXPECT_NE(server.ReadErrors().find(" score_server: stopped\n"), std::string::npos);
}

// A hang-up stops the server as SIGTERM does: the request still arriving is answered, and the
// stop's lines are written.
TEST(ScoreServerStopTest, ASighupAnswersWhatIsInFlightAndExitsWithItsLines) {
  const test::TempFolder folder;
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  const int head = HalfSentHead(port);
  server.Signal(SIGHUP);
  ASSERT_TRUE(server.AwaitError("stopping: no new connections; answering the 1 open"));
  FinishHead(head);
  EXPECT_EQ(server.Stop(0), 0);
  EXPECT_NE(server.ReadErrors().find(" score_server: stopped\n"), std::string::npos);
}

// Whether signal is waiting to be delivered to the process pid (an ignored one never is).
bool Pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0) {
      if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0) return true;
    }
  }
  return false;
}

// Started as nohup starts it, with SIGHUP ignored, the server keeps serving through a hang-up,
// before and during the stop that SIGTERM asks for, which ends as usual.
TEST(ScoreServerStopTest, AHangUpIgnoredAtTheStartStaysIgnored) {
  const test::TempFolder folder;
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db"},
                             test::ServerProcess::Ignoring{{SIGHUP}});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(StatusOf(test::Exchange(port, GameRequest(test::TablePath("0"))).reply), 404);
  // A caught hang-up is delivered within moments; an exchange's time a hundred times over is
  // plenty, however slow this machine is now.
  const auto patience = (std::chrono::steady_clock::now() - before) * 100;
  server.Signal(SIGHUP);
  for (const auto end = std::chrono::steady_clock::now() + patience;
       Pending(server.pid(), SIGHUP) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Two exchanges: the loop looks at the stop between them, so a hang-up taken as a stop would
  // refuse the second.
  for (int i = 0; i < 2; ++i) {
    const test::Exchanged e = test::Exchange(port, GameRequest(test::TablePath("0")));
    EXPECT_TRUE(e.clean_close) << i;
    EXPECT_EQ(StatusOf(e.reply), 404) << i;
  }
  const int head = HalfSentHead(port);
  server.Signal(SIGTERM);
  // The count may hold the second exchange's connection too: the server lets go of it when it
  // reads its client's close, which can come after the stop. The head is the one still open.
  ASSERT_TRUE(server.AwaitError("stopping: no new connections; answering the ")) << server.ReadErrors();
  // Nor does it end the stop at once, as a second stop signal would.
  server.Signal(SIGHUP);
  FinishHead(head);
  EXPECT_EQ(server.Stop(0), 0);
  const std::string log = server.ReadErrors();
  EXPECT_EQ(log.find("stopping:"), log.rfind("stopping:")) << log;
}

// A head that never ends would hold the first stop until its deadline; a second stop signal, of
// whichever kind, does not wait for it.
TEST(ScoreServerStopTest, ASecondStopSignalEndsTheProgramAtOnce) {
  const struct {
    int first, second;
  } cases[] = {{SIGTERM, SIGTERM}, {SIGHUP, SIGHUP}, {SIGHUP, SIGTERM}, {SIGINT, SIGTERM}};
  for (const auto& c : cases) {
    const test::TempFolder folder;
    test::ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db"});
    const int port = server.ListeningPort();
    ASSERT_NE(port, 0);
    const int head = HalfSentHead(port);
    server.Signal(c.first);
    ASSERT_TRUE(server.AwaitError("answering the 1 open")) << strsignal(c.first);
    server.Signal(c.second);
    // Were it ignored, the first stop would end at the head's deadline with exit code 0.
    const int status = server.WaitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.second)
        << strsignal(c.first) << ", then " << strsignal(c.second) << ": " << status;
    close(head);
  }
}

}  // namespace
}  // namespace ku_score_server
