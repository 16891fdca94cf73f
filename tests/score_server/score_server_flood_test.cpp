// The real program at the real hashing cost under a wrong-password flood from 256 addresses:
// players at other addresses, whose accounts were made before the server started (so none of
// their passwords is remembered yet), log in while the flood goes on, and then their uploads are
// stored. One address's backlog must not stand before another's first request, and the flood's
// jobs, which keep failing, stand behind the players'.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <signal.h>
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
using test::StatusOf;
using Clock = std::chrono::steady_clock;

// The reply to path as the game sends it, from the address from.
std::string AskFrom(int port, const std::string& path, const std::string& from) {
  return test::TimedExchange(port, path, from).e.reply;
}

std::string PlayerName(int i) { return "Player" + std::to_string(i); }
std::string PlayerAddress(int i) { return "127.20.0." + std::to_string(i + 1); }

TEST(ScoreServerFloodTest, PlayersLogInAndUploadThroughAWrongPasswordFloodFrom256Addresses) {
  constexpr int kPlayers = 10;
  constexpr int kFlooders = 256;
  const test::TempFolder folder;
  // Two workers, one of them kept for addresses that do not fail: the same order as on every
  // core, at a load the other tests running beside this one can bear.
  const std::vector<std::string> args = {"--port", "0", "--db", folder.path() + "/flood.db",
                                         "--workers", "2"};
  {
    test::ServerProcess server(args);
    const int port = server.ListeningPort();
    ASSERT_NE(port, 0);
    for (int i = 0; i < kPlayers; ++i) {
      ASSERT_EQ(BodyOf(AskFrom(port, test::LoginPath(PlayerName(i), "secret"), "127.0.0.2"))
                    .rfind("Welcome!|", 0),
                0u);
    }
    ASSERT_EQ(server.Stop(SIGTERM), 0);
  }
  test::ServerProcess server(args);
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);

  std::atomic<bool> stop{false};
  // Flooders whose address the server has seen fail a check or go over its pace.
  std::atomic<int> marked{0};
  std::vector<std::thread> flood;
  for (int i = 0; i < kFlooders; ++i) {
    flood.emplace_back([&, i] {
      const std::string from = "127.10." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
      bool seen = false;
      for (int n = 0; !stop; ++n) {
        // The players' own names, a different guess each time.
        const std::string reply = AskFrom(
            port, test::LoginPath(PlayerName((i + n) % kPlayers), "guess" + std::to_string(n)), from);
        const int status = StatusOf(reply);
        if (!seen && (status == 403 || status == 429)) {
          seen = true;
          ++marked;
        }
      }
    });
  }
  // The flood is on once every address of it has failed a check or gone over its pace (the
  // queue turning most of them away meanwhile).
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  while (marked < kFlooders && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(marked, kFlooders);

  std::vector<std::string> logins(kPlayers), uploads(kPlayers);
  std::vector<double> seconds(kPlayers);
  std::vector<std::thread> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.emplace_back([&, i] {
      const auto start = Clock::now();
      logins[static_cast<size_t>(i)] =
          AskFrom(port, test::LoginPath(PlayerName(i), "secret"), PlayerAddress(i));
      seconds[static_cast<size_t>(i)] = std::chrono::duration<double>(Clock::now() - start).count();
      uploads[static_cast<size_t>(i)] = AskFrom(
          port, test::UploadPath(PlayerName(i), "secret", test::LocalRecord(100 + i, PlayerName(i))),
          PlayerAddress(i));
    });
  }
  for (std::thread& t : players) t.join();
  stop = true;
  for (std::thread& t : flood) t.join();

  for (int i = 0; i < kPlayers; ++i) {
    const size_t at = static_cast<size_t>(i);
    EXPECT_EQ(BodyOf(logins[at]).rfind("Password Correct|", 0), 0u) << i << ": " << logins[at];
    EXPECT_EQ(BodyOf(uploads[at]), "Score received") << i << ": " << uploads[at];
    std::printf("login %d: %d after %.0f ms\n", i, StatusOf(logins[at]), seconds[at] * 1000);
  }
  std::string table = BodyOf(AskFrom(port, test::TablePath("0"), "127.0.0.3"));
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_NE(table.find(std::to_string(100 + i) + "|" + PlayerName(i) + "|"), std::string::npos) << i;
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace ku_score_server
