// The score_server program out of descriptors: accept fails while clients wait in the listen
// queue, which leaves the listener readable. The server must rest rather than spin on it, and
// serve the clients once descriptors are there again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::GameRequest;
using test::StatusOf;

std::set<int> OpenDescriptors(pid_t pid) {
  std::set<int> open;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    open.insert(std::stoi(entry.path().filename().string()));
  }
  return open;
}

// How many of pid's descriptors are sockets.
size_t Sockets(pid_t pid) {
  size_t sockets = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:", 0) == 0) ++sockets;
  }
  return sockets;
}

// The lowest descriptor number pid has free: with its open-file limit set to it, no further
// descriptor can be opened, whatever those above it hold.
int LowestFreeDescriptor(pid_t pid) {
  const std::set<int> open = OpenDescriptors(pid);
  int free = 0;
  while (open.count(free) != 0) ++free;
  return free;
}

TEST(ScoreServerFileLimitTest, OutOfDescriptorsTheServerRestsAndThenServesTheQueue) {
  const test::TempFolder folder;
  const auto starting = std::chrono::steady_clock::now();
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  // Each wait below is for less work than the server's start (a fork, an exec, a database
  // opened): a few hundred times that is patience enough however loaded the machine is, as a
  // load slows the start alike.
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
      300 * (std::chrono::steady_clock::now() - starting));
  const size_t listening = Sockets(server.pid());
  ASSERT_EQ(StatusOf(test::Exchange(port, GameRequest(test::TablePath("0"))).reply), 404);
  // The exchange's descriptor closes after the reply was read: were it counted as held, the
  // limit would leave one free.
  const auto closing_until = std::chrono::steady_clock::now() + patience;
  while (Sockets(server.pid()) != listening && std::chrono::steady_clock::now() < closing_until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Sockets(server.pid()), listening) << "the exchange's descriptor stays open";

  rlimit before{};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  rlimit none_left = before;
  none_left.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor(server.pid()));
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &none_left, nullptr), 0);

  // Connected by the system and their requests sent, but never accepted while the limit holds.
  std::vector<int> queued;
  const std::string request = GameRequest(test::TablePath("0")) + "\r\n";
  for (int i = 0; i < 3; ++i) {
    const int fd = test::ConnectTo("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    queued.push_back(fd);
  }
  ASSERT_TRUE(server.AwaitError("cannot accept: Too many open files", patience));

  // A loop that spins on the readable listener takes a whole core; one that rests takes next to
  // nothing. The bound is the share of the wall time, so a busy machine only makes it easier.
  const double cpu_start = server.CpuSeconds();
  const auto wall_start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu = server.CpuSeconds() - cpu_start;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  EXPECT_LT(cpu, 0.25 * wall) << cpu << " s of CPU in " << wall << " s";

  ASSERT_EQ(prlimit(server.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  for (const int fd : queued) {
    const test::Exchanged e = test::ReadToClose(fd, patience);
    EXPECT_TRUE(e.clean_close);
    EXPECT_EQ(StatusOf(e.reply), 404) << e.reply;
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ku_score_server
