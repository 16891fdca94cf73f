// The score_server program behind Debian's nginx, run as a process of the test's own with the
// shipped configuration on loopback ports of both families: the game's own client reads a table
// and logs in through it, the server's per-address limits hold for each player behind the proxy
// (whatever X-Forwarded-For a client sends itself), a player on IPv6 is named to the server and
// held to its own limits, and nginx's log holds no query.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "listener.h"
#include "loopback_client.h"
#include "online/score_requests.h"
#include "online/online_refresh.h"
#include "scores/score_file.h"
#include "scores/scrambler.h"
#include "server_process.h"
#include "support/privileges.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using test::BodyOf;

constexpr char kNginx[] = "/usr/sbin/nginx";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the one occurrence of from in text; false when there is not exactly one.
bool ReplaceOnce(std::string* text, const std::string& from, const std::string& to) {
  const size_t at = text->find(from);
  if (at == std::string::npos || text->find(from, at + 1) != std::string::npos) return false;
  text->replace(at, from.size(), to);
  return true;
}

// A loopback port free at the moment of asking.
int FreePort() {
  Listener probe;
  std::string error;
  return probe.Listen("127.0.0.1", 0, &error) ? probe.port() : 0;
}

sockaddr_in6 Ipv6Loopback(int port) {
  sockaddr_in6 at{};
  at.sin6_family = AF_INET6;
  at.sin6_port = htons(static_cast<uint16_t>(port));
  at.sin6_addr = in6addr_loopback;
  return at;
}

// A port free on [::1] at the moment of asking, or 0 where this machine has no IPv6 loopback.
int FreeIpv6Port() {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in6 at = Ipv6Loopback(0);
  socklen_t size = sizeof at;
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0;
  close(fd);
  return bound ? ntohs(at.sin6_port) : 0;
}

// A connected socket from [::1] to [::1]:port, or -1.
int ConnectToIpv6(int port) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in6 at = Ipv6Loopback(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// nginx with the shipped server block, its ports and log paths moved into folder, and the rest
// of its files (pid, temporary files, start-up errors) there too. Its IPv6 port is on [::1];
// where the machine has no IPv6 loopback the line is left out, as the server's README has it done
// on a host without IPv6.
class NginxProcess {
 public:
  NginxProcess(const std::string& folder, int server_port) : folder_(folder) {
    std::string block = FileText(KU_SCORE_SERVER_NGINX_CONF);
    port_ = FreePort();
    port6_ = FreeIpv6Port();
    const std::string listen6 =
        port6_ == 0 ? std::string() : "listen [::1]:" + std::to_string(port6_) + ";";
    configured_ =
        !block.empty() && port_ != 0 &&
        ReplaceOnce(&block, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";") &&
        ReplaceOnce(&block, "listen [::]:80;", listen6) &&
        ReplaceOnce(&block, "server 127.0.0.1:8080;",
                    "server 127.0.0.1:" + std::to_string(server_port) + ";") &&
        ReplaceOnce(&block, "/var/log/nginx/kestrow_scores.access.log", access_log()) &&
        ReplaceOnce(&block, "/var/log/nginx/kestrow_scores.error.log", folder + "/error.log");
    std::ofstream(folder + "/kestrow_scores.conf") << block;
    std::ofstream(folder + "/nginx.conf")
        << "worker_processes 1;\npid " << folder << "/nginx.pid;\nerror_log " << folder
        << "/main_error.log;\nevents { worker_connections 512; }\nhttp {\n"
        << "  access_log off;\n"
        << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder
        << "/proxy;\n  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder
        << "/uwsgi;\n  scgi_temp_path " << folder << "/scgi;\n  include " << folder
        << "/kestrow_scores.conf;\n}\n";
    // nginx's workers run as nobody, and read their temporary folders through this one.
    chmod(folder.c_str(), 0755);
    if (!configured_ || access(kNginx, X_OK) != 0) return;
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      cv::test::EndWithParent(test);
      const std::string conf = folder + "/nginx.conf", startup = folder + "/startup.log";
      execl(kNginx, kNginx, "-p", folder.c_str(), "-c", conf.c_str(), "-e", startup.c_str(), "-g",
            "daemon off;", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~NginxProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Whether it accepts connections within 10 s, on IPv6 too where it listens there.
  bool Ready() const {
    if (pid_ <= 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto connected = [](int fd) {
      if (fd >= 0) close(fd);
      return fd >= 0;
    };
    while (std::chrono::steady_clock::now() < end) {
      if (connected(test::ConnectTo("127.0.0.1", port_)) &&
          (port6_ == 0 || connected(ConnectToIpv6(port6_)))) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool configured() const { return configured_; }
  int port() const { return port_; }
  // Its port on [::1], 0 where the machine has no IPv6 loopback.
  int port6() const { return port6_; }
  std::string access_log() const { return folder_ + "/access.log"; }
  std::string errors() const { return FileText(folder_ + "/startup.log") + FileText(folder_ + "/main_error.log"); }

 private:
  std::string folder_;
  int port_ = 0;
  int port6_ = 0;
  bool configured_ = false;
  pid_t pid_ = -1;
};

// One request as the game sends it on the connected socket fd, with extra header lines.
test::Exchanged SentOn(int fd, const std::string& path, const std::string& headers) {
  if (fd < 0) return {};
  std::string head = test::GameRequest(path);
  head.insert(head.size() - 1, headers);
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  return test::ReadToClose(fd);
}

// One request as the game sends it, through nginx from the loopback address from, with extra
// header lines.
test::Exchanged Through(int port, const std::string& path, const std::string& from,
                        const std::string& headers = "") {
  return SentOn(test::ConnectTo("127.0.0.1", port, from), path, headers);
}

// The same from [::1] to nginx's IPv6 port.
test::Exchanged ThroughIpv6(int port, const std::string& path, const std::string& headers = "") {
  return SentOn(ConnectToIpv6(port), path, headers);
}

TEST(ScoreServerProxyTest, BehindNginxTheGameIsServedAndEachPlayerHasItsOwnLimits) {
  ASSERT_EQ(access(kNginx, X_OK), 0) << "nginx is missing: ./test.sh installs it";
  const test::TempFolder folder;
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/p.db", "--trusted-proxy",
                              "127.0.0.1", "--logins", "3", "--name-failures", "0",
                              "--hash-cost", "1"});
  const int server_port = server.ListeningPort();
  ASSERT_NE(server_port, 0);
  const NginxProcess nginx(folder.path(), server_port);
  ASSERT_TRUE(nginx.configured()) << "the shipped nginx.conf lost a line the test moves";
  ASSERT_TRUE(nginx.Ready()) << nginx.errors();

  // The game's own client, as it would reach the proxy on port 80.
  const cv::ScoreServerAddress saved = cv::ScoreServer;
  cv::ScoreServer = {"127.0.0.1", nginx.port()};
  cv::RegName = "Kestrel";
  cv::RegPass = "secret";
  const std::string login = cv::Scramble("Kestrel|" + test::Token("Kestrel", "secret"), "");
  // Two logins and an upload: the three password checks the proxy's own address may make.
  EXPECT_EQ(cv::ServerSend2(login).rfind("Welcome!|", 0), 0u);
  EXPECT_EQ(cv::ServerSend2(login).rfind("Password Correct|", 0), 0u);
  const std::string token = test::Token("Kestrel", "secret");
  EXPECT_EQ(cv::ServerSend(cv::Scramble("Kestrel|" + token + "|" +
                                            cv::UploadRecordText(test::LocalRecord(70, "Kes")),
                                        "")),
            "Score received");
  const std::string table = cv::ServerGet("0");
  EXPECT_EQ(table.rfind("70|Kes|", 0), 0u) << table;
  cv::ScoreServer = saved;
  cv::RegName = cv::RegPass = "";

  // Three password checks per address, refilled over 10 s: a player who guesses, even naming
  // another address itself, soon meets the limit, and another player behind the same proxy
  // does not.
  const std::string guesser = "127.0.0.5";
  test::Exchanged refused;
  for (int i = 0; i < 10 && refused.reply.empty(); ++i) {
    const test::Exchanged e =
        Through(nginx.port(), test::LoginPath("Kestrel", "guess" + std::to_string(i)), guesser,
                "X-Forwarded-For: 127.0.0." + std::to_string(20 + i) + "\n");
    if (BodyOf(e.reply) != "Password Incorrect") refused = e;
  }
  // nginx answers the game in HTTP/1.1, which the game reads alike.
  EXPECT_EQ(refused.reply.rfind("HTTP/1.1 429 ", 0), 0u) << refused.reply;
  EXPECT_EQ(BodyOf(refused.reply), "Too many logins from your address; try again later");
  const test::Exchanged other =
      Through(nginx.port(), test::LoginPath("Kestrel", "secret"), "127.0.0.6");
  EXPECT_EQ(BodyOf(other.reply).rfind("Password Correct|", 0), 0u) << other.reply;
  EXPECT_EQ(server.Stop(SIGTERM), 0);

  const std::string log = server.ReadErrors();
  EXPECT_NE(log.find("password checks from 127.0.0.5 over the limit"), std::string::npos) << log;
  EXPECT_EQ(log.find("from 127.0.0.1 over"), std::string::npos) << log;
  const std::string access = FileText(nginx.access_log());
  EXPECT_NE(access.find("\"GET /mervane/login.php\" 200"), std::string::npos) << access;
  EXPECT_NE(access.find("127.0.0.5 \"GET /mervane/login.php\" 429"), std::string::npos) << access;
  for (const std::string& secret : {std::string("?"), std::string("input="), login}) {
    EXPECT_EQ(access.find(secret), std::string::npos) << secret;
  }
}

// A player on IPv6: nginx takes it on [::1], reaches the server on 127.0.0.1 and names [::1]
// last in X-Forwarded-For, so the server holds that player, not the proxy nor whatever the player
// names itself, to its limits: its new accounts by its /64, its password checks by its address.
TEST(ScoreServerProxyTest, OverIpv6ThePlayerIsNamedAndHeldToItsOwnLimits) {
  if (FreeIpv6Port() == 0) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
  ASSERT_EQ(access(kNginx, X_OK), 0) << "nginx is missing: ./test.sh installs it";
  const test::TempFolder folder;
  test::ServerProcess server({"--port", "0", "--db", folder.path() + "/p6.db", "--trusted-proxy",
                              "127.0.0.1", "--logins", "4", "--name-failures", "0",
                              "--registrations", "5", "--network-registrations", "2",
                              "--hash-cost", "1"});
  const int server_port = server.ListeningPort();
  ASSERT_NE(server_port, 0);
  const NginxProcess nginx(folder.path(), server_port);
  ASSERT_TRUE(nginx.configured()) << "the shipped nginx.conf lost a line the test moves";
  ASSERT_NE(nginx.port6(), 0);
  ASSERT_TRUE(nginx.Ready()) << nginx.errors();

  // Each request names another network itself; the entry nginx appends is the one that counts.
  const auto naming = [](int i) {
    return "X-Forwarded-For: 2001:db8:" + std::to_string(i + 1) + "::7\n";
  };
  const int port6 = nginx.port6();
  EXPECT_EQ(BodyOf(ThroughIpv6(port6, test::LoginPath("Kestrel", "secret"), naming(0)).reply)
                .rfind("Welcome!|", 0),
            0u);
  EXPECT_EQ(BodyOf(ThroughIpv6(port6, test::LoginPath("Merlin", "secret"), naming(1)).reply)
                .rfind("Welcome!|", 0),
            0u);
  const test::Exchanged third =
      ThroughIpv6(port6, test::LoginPath("Hobby", "secret"), naming(2));
  EXPECT_EQ(third.reply.rfind("HTTP/1.1 429 ", 0), 0u) << third.reply;
  EXPECT_NE(third.reply.find("\r\nRetry-After: "), std::string::npos) << third.reply;
  EXPECT_EQ(BodyOf(third.reply), "Too many new accounts from your network; try again later");
  EXPECT_EQ(BodyOf(ThroughIpv6(port6,
                               test::UploadPath("Kestrel", "secret", test::LocalRecord(70, "Kes")),
                               naming(3))
                       .reply),
            "Score received");
  EXPECT_EQ(BodyOf(ThroughIpv6(port6, test::TablePath("0")).reply).rfind("70|Kes|", 0), 0u);

  // Four checks per 10 s from the player's address, all four taken: a guess soon meets the pace.
  test::Exchanged refused;
  for (int i = 0; i < 10 && refused.reply.empty(); ++i) {
    const test::Exchanged e = ThroughIpv6(
        port6, test::LoginPath("Kestrel", "guess" + std::to_string(i)), naming(4 + i));
    if (BodyOf(e.reply) != "Password Incorrect") refused = e;
  }
  EXPECT_EQ(refused.reply.rfind("HTTP/1.1 429 ", 0), 0u) << refused.reply;
  EXPECT_EQ(BodyOf(refused.reply), "Too many logins from your address; try again later");
  // The proxy's IPv4 side is another player's, untouched by the IPv6 one's limits.
  EXPECT_EQ(BodyOf(Through(nginx.port(), test::LoginPath("Merlin", "secret"), "127.0.0.6").reply)
                .rfind("Password Correct|", 0),
            0u);
  EXPECT_EQ(server.Stop(SIGTERM), 0);

  const std::string log = server.ReadErrors();
  EXPECT_NE(log.find("registrations from 0:0:0::/48 over the limit of 2 per 3600 s"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("password checks from ::1 over the limit of 4"), std::string::npos) << log;
  EXPECT_EQ(log.find("2001:db8"), std::string::npos) << log;
  EXPECT_EQ(log.find("from 127.0.0.1 over"), std::string::npos) << log;
  const std::string access = FileText(nginx.access_log());
  EXPECT_NE(access.find(" ::1 \"GET /mervane/login.php\" 200"), std::string::npos) << access;
  EXPECT_NE(access.find(" ::1 \"GET /mervane/login.php\" 429"), std::string::npos) << access;
  EXPECT_EQ(access.find("?"), std::string::npos) << access;
}

}  // namespace
}  // namespace ku_score_server
