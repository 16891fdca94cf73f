// The score_server program itself on loopback: its command line, the one line it prints, its
// stop on SIGTERM or SIGINT, data kept across a restart, whole requests read before the answer
// (no reset), the request size limit, and a silent client that holds nobody up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;
using test::Exchange;
using test::GameRequest;
using test::StatusOf;

// The program running with its standard output on a pipe.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      std::string program = KU_SCORE_SERVER_PROGRAM;
      argv.push_back(program.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~ServerProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // What the program prints until it closes its output or 10 s pass; stops after the first line
  // when first_line_only.
  std::string ReadOutput(bool first_line_only) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (first_line_only && text.find('\n') != std::string::npos) break;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      text += c;
    }
    return text;
  }
  // The port of the listening line, or 0 when the first line is not exactly that line.
  int ListeningPort(const std::string& address = "127.0.0.1") {
    const std::string line = ReadOutput(true);
    std::smatch m;
    const std::regex expected("score_server: listening on " + address + ":([0-9]+)\n");
    return std::regex_match(line, m, expected) ? std::stoi(m[1]) : 0;
  }
  // The exit code after the signal (or on its own when signal is 0), -1 when it does not end
  // within 10 s or ends by a signal.
  int Stop(int signal) {
    if (signal != 0) kill(pid_, signal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
  EXPECT_EQ(StatusOf(refused.reply), 414);
  EXPECT_EQ(BodyOf(refused.reply), "Request too long: at most 8192 bytes");

  // Heads ended by CR LF pairs are read as well as the game's LF-only ones.
  const test::Exchanged crlf = Exchange(port, "GET /" + test::TablePath("0") + " HTTP/1.0\r\n\r\n", "");
  EXPECT_TRUE(crlf.clean_close);
  EXPECT_EQ(StatusOf(crlf.reply), 404);
  close(silent);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

TEST(ScoreServerProgramTest, CommandLine) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/c.db";
  {
    // Another loopback address is honoured: the server is not reachable on 127.0.0.1 then.
    ServerProcess server({"--address", "127.0.0.2", "--port", "0", "--db", db});
    const int port = server.ListeningPort("127\\.0\\.0\\.2");
    ASSERT_NE(port, 0);
    const int other = test::ConnectTo("127.0.0.1", port);
    EXPECT_LT(other, 0);
    if (other >= 0) close(other);
    const int fd = test::ConnectTo("127.0.0.2", port);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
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
  };
  for (const Case& c : cases) {
    ServerProcess server(c.args);
    EXPECT_EQ(server.Stop(0), c.code) << c.args[0];
  }
}

}  // namespace
}  // namespace ku_score_server
