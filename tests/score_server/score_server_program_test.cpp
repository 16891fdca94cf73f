// The score_server program itself on loopback: its command line, the one line it prints, the
// address it listens on in either family, its stop on SIGTERM or SIGINT, data kept across a
// restart, whole requests read before the answer (no reset), the request size limit, and a
// silent client that holds nobody up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "database_files.h"
#include "game_requests.h"
#include "listener.h"
#include "loopback_client.h"
#include "password_hash.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::ServerProcess;
using test::Exchange;
using test::FileBytes;
using test::GameRequest;
using test::ServerProcess;
using test::StatusOf;

// One exchange as the game makes it; a reset or an unfinished reply fails the test.
std::string Ask(int port, const std::string& path) {
  const test::Exchanged e = Exchange(port, GameRequest(path));
  EXPECT_TRUE(e.clean_close) << path;
  return e.reply;
}

TEST(ScoreServerProgramTest, ARestartKeepsAccountsAndScoresAndPasswordsStayHashed) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/scores.db";
  const std::vector<std::string> args = {"--port", "0", "--db", db, "--hash-cost", "1"};
  {
    ServerProcess server(args);
    const int port = server.ListeningPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(BodyOf(Ask(port, test::LoginPath("Kestrel", "hunter22"))).rfind("Welcome!|", 0), 0u);
    EXPECT_EQ(BodyOf(Ask(port, test::UploadPath("Kestrel", "hunter22",
                                                 test::LocalRecord(500, "Kes")))),
              "Score received");
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_EQ(server.ReadOutput(false), "");  // the listening line was the only one
  }
  const std::string stored = FileBytes(db);
  EXPECT_NE(stored.find("Kestrel"), std::string::npos);
  EXPECT_EQ(stored.find("hunter22"), std::string::npos);

  ServerProcess server(args);
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(BodyOf(Ask(port, test::LoginPath("Kestrel", "hunter22"))).rfind("Password Correct|", 0),
            0u);
  const std::string wrong = Ask(port, test::LoginPath("Kestrel", "hunter23"));
  EXPECT_EQ(StatusOf(wrong), 403);
  EXPECT_EQ(BodyOf(wrong), "Password Incorrect");
  const std::string table = BodyOf(Ask(port, test::TablePath("0")));
  EXPECT_EQ(table.rfind("500|Kes|0|1500|0|0|0|0\r\n50|0|", 0), 0u) << table;
  EXPECT_EQ(server.Stop(SIGINT), 0);
}

TEST(ScoreServerProgramTest, RequestsAreReadWholeBoundedAndServedSideBySide) {
  const test::TempFolder folder;
  ServerProcess server({"--port", "0", "--db", folder.path() + "/s.db", "--hash-cost", "1"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);

  // A client that connects and says nothing does not hold up the next one.
  const int silent = test::ConnectTo("127.0.0.1", port);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(StatusOf(Ask(port, test::TablePath("0"))), 404);

  // A head beyond the limit is refused with a reason, and still read, so the refusal arrives
  // whole rather than cut by a reset.
  const std::string huge = "GET /" + std::string(20000, 'A') + " HTTP/1.0\n\n";
  const test::Exchanged refused = Exchange(port, huge);
  EXPECT_TRUE(refused.clean_close);
  EXPECT_EQ(StatusOf(refused.reply), 431);
  EXPECT_EQ(BodyOf(refused.reply), "Request too long: at most 8192 bytes");

  // Heads ended by CR LF pairs are read as well as the game's LF-only ones.
  const test::Exchanged crlf = Exchange(port, "GET /" + test::TablePath("0") + " HTTP/1.0\r\n\r\n", "");
  EXPECT_TRUE(crlf.clean_close);
  EXPECT_EQ(StatusOf(crlf.reply), 404);
  close(silent);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using test::Timed;
using test::TimedExchange;

// At the real hashing cost, with one worker and no paces: a burst of logins fills the queue, the
// ones beyond it are refused at once, and a table fetch is answered while hashes still wait.
TEST(ScoreServerProgramTest, HashesWaitForTheWorkerWhileTablesAreServed) {
  const test::TempFolder folder;
  ServerProcess server({"--port", "0", "--db", folder.path() + "/h.db", "--workers", "1",
                        "--address-connections", "0", "--logins", "0", "--name-failures", "0"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  ASSERT_EQ(BodyOf(Ask(port, test::LoginPath("Kestrel", "secret"))).rfind("Welcome!|", 0), 0u);
  ASSERT_EQ(BodyOf(Ask(port, test::UploadPath("Kestrel", "secret", test::LocalRecord(70, "Kes")))),
            "Score received");

  // Twice the queue and the one running: more than the server takes on. From a network the name
  // never logged in from, as a returning player's logins are never refused for a full queue.
  constexpr int kLogins = 24;
  std::vector<Timed> logins(kLogins);
  std::vector<std::thread> threads;
  std::atomic<int> sent{0};
  // Nine hashes one after another on one worker, each allowed ten times the slowest of a few
  // timed here now: the bound only keeps a hung server from hanging the test, however loaded
  // the machine is.
  double slowest = 0;
  for (int i = 0; i < 3; ++i) slowest = std::max(slowest, SecondsPerHash(kDefaultHashCost));
  const auto hashes_bound = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(slowest) * 9 * 10);
  for (int i = 0; i < kLogins; ++i) {
    threads.emplace_back([&, i] {
      logins[static_cast<size_t>(i)] =
          TimedExchange(port, test::LoginPath("Kestrel", "wrong" + std::to_string(i)), "127.0.1.1",
                        hashes_bound, &sent);
    });
  }
  // A login whose connect failed is never counted as sent.
  for (const auto end = Clock::now() + hashes_bound; sent < kLogins && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(sent, kLogins);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Timed table = TimedExchange(port, test::TablePath("0"), "127.0.0.2");
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(StatusOf(table.e.reply), 200);
  EXPECT_EQ(BodyOf(table.e.reply).rfind("70|Kes|", 0), 0u);
  EXPECT_LT(table.ms, 1000.0);
  int refused = 0, checked = 0;
  Clock::time_point last_check = Clock::time_point::min();
  for (const Timed& t : logins) {
    EXPECT_TRUE(t.e.clean_close);
    const int status = StatusOf(t.e.reply);
    if (status == 503) {
      ++refused;
      EXPECT_EQ(BodyOf(t.e.reply), "The server is busy; try again in a moment");
    } else {
      EXPECT_EQ(status, 403);
      ++checked;
      last_check = std::max(last_check, t.done);
    }
  }
  EXPECT_GE(refused, 1);
  EXPECT_GE(checked, 2);
  // The table's answer did not wait for the hashes queued before it.
  EXPECT_LT(table.done, last_check);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// 128 clients that drip their heads a byte every half second and 64 that flood wrong-password
// logins at the real hashing cost, all under the default limits: a well-behaved client at
// another address gets every table within a second, and the name's owner still logs in.
TEST(ScoreServerProgramTest, SlowClientsAndALoginFloodDelayNobodyElse) {
  const test::TempFolder folder;
  ServerProcess server({"--port", "0", "--db", folder.path() + "/f.db"});
  const int port = server.ListeningPort();
  ASSERT_NE(port, 0);
  const std::string owner = "127.0.0.2";
  // The flood spreads over four names seen in tables: their 4 x 5 failures before each name is
  // slowed are more password checks than one address may make in 10 s, however the hashes and
  // the flood's requests interleave.
  const std::vector<std::string> names = {"Kestrel", "Wren", "Merlin", "Hobby"};
  for (const std::string& name : names) {
    ASSERT_EQ(BodyOf(TimedExchange(port, test::LoginPath(name, "secret"), owner).e.reply)
                  .rfind("Welcome!|", 0),
              0u);
  }
  ASSERT_EQ(BodyOf(TimedExchange(port,
                                 test::UploadPath("Kestrel", "secret", test::LocalRecord(70, "Kes")),
                                 owner)
                       .e.reply),
            "Score received");

  std::atomic<bool> stop{false};
  // The drip: one thread keeps all 128 sockets, sending the next byte of a table request to
  // each every 500 ms and noting when the server has closed it.
  constexpr int kDrips = 128;
  std::vector<int> drip_status(kDrips, -1);
  std::vector<double> drip_closed_ms(kDrips, -1);
  std::thread drip([&] {
    std::vector<int> fds;
    for (int i = 0; i < kDrips; ++i) fds.push_back(test::ConnectTo("127.0.0.1", port, "127.0.0.3"));
    const std::string request = GameRequest(test::TablePath("0"));
    std::vector<std::string> replies(kDrips);
    const auto start = Clock::now();
    for (size_t step = 0; !stop && step < request.size(); ++step) {
      for (int i = 0; i < kDrips; ++i) {
        const int fd = fds[static_cast<size_t>(i)];
        if (fd < 0 || drip_closed_ms[static_cast<size_t>(i)] >= 0) continue;
        char buffer[1024];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
          replies[static_cast<size_t>(i)].append(buffer, static_cast<size_t>(n));
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          drip_closed_ms[static_cast<size_t>(i)] = MsSince(start);
          drip_status[static_cast<size_t>(i)] = StatusOf(replies[static_cast<size_t>(i)]);
          continue;
        }
        send(fd, &request[step], 1, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (const int fd : fds) {
      if (fd >= 0) close(fd);
    }
  });
  std::vector<std::thread> flood;
  std::atomic<int> flood_logins{0};
  for (int i = 0; i < 64; ++i) {
    flood.emplace_back([&, i] {
      while (!stop) {
        TimedExchange(port, test::LoginPath(names[static_cast<size_t>(i) % names.size()],
                                    "guess" + std::to_string(i)),
              "127.0.0.1");
        ++flood_logins;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  std::vector<double> tables;
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const Timed t = TimedExchange(port, test::TablePath("0"), owner);
    EXPECT_EQ(BodyOf(t.e.reply).rfind("70|Kes|", 0), 0u) << t.e.reply;
    tables.push_back(t.ms);
  }
  const std::string login =
      BodyOf(TimedExchange(port, test::LoginPath("Kestrel", "secret"), owner).e.reply);
  stop = true;
  for (std::thread& t : flood) t.join();
  drip.join();

  for (const double ms : tables) EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(login.rfind("Password Correct|", 0), 0u) << login;
  EXPECT_GT(flood_logins, 64);
  // Each drip was closed by the server well before its head was whole: refused at once beyond
  // the address's 16 slots, or timed out after the 2 s head deadline.
  int timed_out = 0;
  for (int i = 0; i < kDrips; ++i) {
    EXPECT_GE(drip_closed_ms[static_cast<size_t>(i)], 0) << i;
    EXPECT_LT(drip_closed_ms[static_cast<size_t>(i)], 3500) << i;
    if (drip_status[static_cast<size_t>(i)] == 408) ++timed_out;
  }
  EXPECT_LE(timed_out, 16);
  EXPECT_EQ(server.Stop(SIGTERM), 0);

  // The operator's lines: the start with the figures, the refusals, the stop; never a
  // password, a token or a query.
  const std::string log = server.ReadErrors();
  EXPECT_NE(log.find("score_server: serving 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << log;
  EXPECT_NE(log.find("16 per address"), std::string::npos) << log;
  EXPECT_NE(log.find("connections over the limit of 16 from 127.0.0."), std::string::npos) << log;
  EXPECT_NE(log.find("password checks from 127.0.0.1 over the limit"), std::string::npos) << log;
  // One line for each name slowed, however many of its failures were hashed at once.
  for (const std::string& name : names) {
    const std::string slowed = "failed logins for \"" + name + "\" from 127.0.0.1";
    const size_t at = log.find(slowed);
    EXPECT_EQ(log.find(slowed, at == std::string::npos ? at : at + 1), std::string::npos) << log;
  }
  EXPECT_NE(log.find("Z score_server: stopped\n"), std::string::npos) << log;
  for (const std::string& secret : std::vector<std::string>{"guess", "secret", "input=", "Input=",
                                   test::Token("Kestrel", "secret")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

// The address to listen on, IPv4 or IPv6, is honoured: the server is reachable there and not
// elsewhere; "::" takes both families, and a client of either is written in its own family's
// form (an IPv4 one not as the IPv6 address it arrives under there), as the log line of its
// refusal shows. The listening line writes an IPv6 address in brackets.
TEST(ScoreServerProgramTest, TheAddressToListenOnIsHonouredInBothFamilies) {
  const test::TempFolder folder;
  const struct {
    std::string address, listening;
    std::vector<std::string> reached, unreached;
  } cases[] = {
      {"127.0.0.2", "127.0.0.2", {"127.0.0.2"}, {"127.0.0.1", "::1"}},
      {"::1", "[::1]", {"::1"}, {"127.0.0.1"}},
      {"0:0::1", "[::1]", {"::1"}, {"127.0.0.1"}},
      {"::", "[::]", {"127.0.0.1", "::1", "127.0.0.2"}, {}},
  };
  for (const auto& c : cases) {
    ServerProcess server({"--address", c.address, "--port", "0", "--db", folder.path() + "/a.db",
                          "--address-connections", "1"});
    const int port = server.ListeningPort(c.listening);
    ASSERT_NE(port, 0) << c.address;
    for (const std::string& to : c.unreached) {
      // Free there for a listener of the test's own: a connect could meet another test's server
      // on that port, or connect to itself.
      Listener probe;
      std::string error;
      EXPECT_TRUE(probe.Listen(to, port, &error)) << c.address << " holds " << to << ": " << error;
    }
    for (const std::string& to : c.reached) {
      // One connection held open, so the next from the same address is refused and logged.
      const int held = test::ConnectTo(to, port, to);
      ASSERT_GE(held, 0) << c.address << " not reached on " << to;
      const int refused = test::ConnectTo(to, port, to);
      const std::string request = GameRequest(test::TablePath("0")) + "\r\n";
      send(refused, request.data(), request.size(), MSG_NOSIGNAL);
      EXPECT_EQ(StatusOf(test::ReadToClose(refused).reply), 429) << c.address << " on " << to;
      send(held, request.data(), request.size(), MSG_NOSIGNAL);
      EXPECT_EQ(StatusOf(test::ReadToClose(held).reply), 404) << c.address << " on " << to;
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.ReadErrors();
    for (const std::string& to : c.reached) {
      EXPECT_NE(log.find("connections over the limit of 1 from " + to + " refused"),
                std::string::npos)
          << log;
    }
  }
}

TEST(ScoreServerProgramTest, CommandLine) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/c.db";
  {
    // Proxies of either family, in any way of writing them, are named as the server compares
    // them with its clients.
    // The limit of the whole server that earlier builds had is read, ignored and told of, so
    // that a start script naming it still starts the server.
    ServerProcess server({"--port", "0", "--db", db, "--trusted-proxy", "0:0::1",
                          "--trusted-proxy", "127.0.0.1", "--trusted-proxy", "::FFFF:10.0.0.1",
                          "--server-registrations", "1000", "--unused-accounts", "500"});
    ASSERT_NE(server.ListeningPort(), 0);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("; unused accounts kept: 500; X-Forwarded-For trusted from ::1, 127.0.0.1,"
                       " 10.0.0.1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("--server-registrations is no longer used and is ignored"),
              std::string::npos)
        << log;
  }
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--help"}, 0},
      {{"--port", "70000"}, 2},
      {{"--port", "-1"}, 2},
      {{"--port"}, 2},
      {{"--hash-cost", "12"}, 2},
      {{"--verbose", "1"}, 2},
      {{"--address", "localhost", "--port", "0", "--db", db}, 1},
      {{"--port", "0", "--db", folder.path() + "/no/such/dir/x.db"}, 1},
      {{"--port", "0", "--db", db, "--motd", folder.path() + "/missing.txt"}, 1},
      {{"--workers", "0"}, 2},
      {{"--connections", "0"}, 2},
      {{"--logins", "x"}, 2},
      {{"--unused-accounts", "12345678"}, 2},
      {{"--server-registrations", "x"}, 2},
      {{"--trusted-proxy", "localhost"}, 2},
      {{"--trusted-proxy", "[::1]"}, 2},
      {{"--address", "[::1]", "--port", "0", "--db", db}, 1},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.args);
    EXPECT_EQ(server.Stop(0), c.code) << c.args[0];
  }
  // A message the game would cut short or show only in part is refused at the start.
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  const struct {
    std::string text, error;
  } motds[] = {
      {"Hello\n\nWorld\n", "line 2 is empty"},
      {"\nHello\n", "line 1 is empty"},
      {twenty, "has 20 lines; the game shows at most 19"},
  };
  for (const auto& m : motds) {
    const std::string path = folder.path() + "/motd.txt";
    std::ofstream(path, std::ios::binary) << m.text;
    ServerProcess server({"--port", "0", "--db", db, "--motd", path});
    EXPECT_EQ(server.Stop(0), 1) << m.text;
    EXPECT_NE(server.ReadErrors().find(m.error), std::string::npos) << m.text;
  }
}

}  // namespace
}  // namespace ku_score_server
