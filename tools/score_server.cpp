// A stand-in score server for development and tests: it answers the game's login, table download
// and score upload requests from memory, on 127.0.0.1 only. It serves a bounded number of
// requests within a bounded time and then stops by itself; each request read is bounded in size
// and time. Tests build it in (KU_SCORE_SERVER_EMBEDDED) and run Serve on a thread of their own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/utilities.h"
#include "platform/tcp.h"
#include "scores/scrambler.h"

namespace ku_score_server {

using cv::plat::RecvResult;
using cv::plat::TcpSocket;

// A request head longer than this is not one of the game's.
inline constexpr size_t kMaxRequestBytes = 8192;
inline constexpr size_t kMaxTableRecords = 30;

struct Stored {
  long long score = 0;
  std::string record_line;
  std::string values_line;
};

class ScoreServer {
 public:
  // Accounts known from the start (name, password), for tests.
  void AddAccount(const std::string& name, const std::string& password) {
    accounts_[name] = password;
  }
  // A table's file as the server would send it, in place of what uploads made of it.
  void SetTableText(int table, const std::string& text) { raw_tables_[table] = text; }
  void SetMessageOfTheDay(const std::string& lines) { motd_ = lines; }
  const std::vector<std::string>& paths() const { return paths_; }
  int uploads() const { return uploads_; }

  // Serves connections on the listening socket until max_requests have been answered, max_ms
  // have passed, or *stop turns true.
  void Serve(TcpSocket& listener, int max_requests, int max_ms,
             const std::atomic<bool>* stop = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    int served = 0;
    while (served < max_requests && std::chrono::steady_clock::now() < end &&
           !(stop != nullptr && *stop)) {
      std::unique_ptr<TcpSocket> client = listener.Accept(100);
      if (!client) continue;
      ++served;
      const std::string head = ReadHead(*client);
      const std::string reply = Answer(head);
      client->Send(reply.data(), static_cast<int>(reply.size()));
      client->Close();
    }
  }

  // The whole reply to one request head.
  std::string Answer(const std::string& head) {
    // "GET /<path> HTTP/1.0": the game's paths start with "/", so the target has two slashes.
    const size_t line_end = head.find('\n');
    const std::string line = head.substr(0, line_end);
    std::string target;
    if (line.rfind("GET ", 0) == 0) {
      const size_t space = line.find(' ', 4);
      target = line.substr(4, space == std::string::npos ? std::string::npos : space - 4);
    }
    paths_.push_back(target);
    const std::string week = std::to_string(cv::config::kGameWeek);
    if (Starts(target, "//mervane/login.php?week=" + week + "&input=")) {
      return Ok(Login(target.substr(target.find("&input=") + 7)));
    }
    if (Starts(target, "//mervane/scores.php?Week=" + week + "&Input=")) {
      return Ok(Upload(target.substr(target.find("&Input=") + 7)));
    }
    const std::string tables = "//mervane/tables/" + week + "/";
    if (Starts(target, tables) && target.size() > tables.size() + 4 &&
        target.compare(target.size() - 4, 4, ".txt") == 0) {
      const std::string id = target.substr(tables.size(), target.size() - tables.size() - 4);
      return Table(id);
    }
    return NotFound();
  }

 private:
  static bool Starts(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
  }

  static std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
  }
  static std::string NotFound() {
    return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n"
           "<html><head><title>404 Not Found</title></head><body>No such table</body></html>";
  }

  // Up to the empty line that ends the head, bounded in size; a silent client times out.
  static std::string ReadHead(TcpSocket& client) {
    std::string head;
    unsigned char byte = 0;
    while (head.size() < kMaxRequestBytes && client.Receive(&byte) == RecvResult::Byte) {
      head += static_cast<char>(byte);
      if (head.size() >= 2 && head.compare(head.size() - 2, 2, "\n\n") == 0) break;
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    return head;
  }

  // The name and password of a scrambled parameter, with the rest of it; false when the
  // parameter does not read back or the inner token does not match the name.
  static bool Credentials(const std::string& input, std::string* name, std::string* password,
                          std::string* rest) {
    const std::string outer = cv::Unscramble(input, "");
    if (outer == cv::kScrambleFailed) return false;
    const size_t bar = outer.find('|');
    if (bar == std::string::npos) return false;
    *name = outer.substr(0, bar);
    const size_t bar2 = outer.find('|', bar + 1);
    const std::string token = outer.substr(bar + 1, bar2 == std::string::npos ? bar2 : bar2 - bar - 1);
    *rest = bar2 == std::string::npos ? std::string() : outer.substr(bar2 + 1);
    const std::string inner = cv::Unscramble(token, cv::RegKey);
    const size_t ibar = inner.find('|');
    if (inner == cv::kScrambleFailed || ibar == std::string::npos) return false;
    if (inner.substr(0, ibar) != *name) return false;
    *password = inner.substr(ibar + 1);
    return true;
  }

  std::string Login(const std::string& input) {
    std::string name, password, rest;
    if (!Credentials(input, &name, &password, &rest)) return "Bad login";
    const auto known = accounts_.find(name);
    if (known == accounts_.end()) {
      accounts_[name] = password;
      return "Welcome!|" + motd_;
    }
    return known->second == password ? "Password Correct|" + motd_ : "Password Incorrect";
  }

  std::string Upload(const std::string& input) {
    std::string name, password, rest;
    if (!Credentials(input, &name, &password, &rest)) return "Bad upload";
    const auto known = accounts_.find(name);
    if (known == accounts_.end() || known->second != password) return "Not logged in";
    // score|name|badges|stamp|level|mode|flags|quit|marker|30 values
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t at = rest.find('|', start);
      f.push_back(rest.substr(start, at == std::string::npos ? at : at - start));
      if (at == std::string::npos) break;
      start = at + 1;
    }
    if (f.size() != 39) return "Bad record";
    for (std::string& field : f) {
      std::erase_if(field, [](char c) { return static_cast<unsigned char>(c) < 32; });
    }
    const int level = std::atoi(f[4].c_str());
    const int mode = std::atoi(f[5].c_str());
    const int flags = std::atoi(f[6].c_str());
    Stored s;
    s.score = std::atoll(f[0].c_str());
    for (int i = 0; i < 8; ++i) s.record_line += (i ? "|" : "") + f[static_cast<size_t>(i)];
    for (int i = 9; i < 39; ++i) s.values_line += (i > 9 ? "|" : "") + f[static_cast<size_t>(i)];
    std::vector<Stored>& table = tables_[mode + 100 * level + 1000 * flags];
    table.push_back(s);
    std::stable_sort(table.begin(), table.end(),
                     [](const Stored& a, const Stored& b) { return a.score > b.score; });
    if (table.size() > kMaxTableRecords) table.resize(kMaxTableRecords);
    ++uploads_;
    return "Score received";
  }

  std::string Table(const std::string& id_text) {
    if (id_text.empty() || id_text.size() > 11) return NotFound();
    for (size_t i = 0; i < id_text.size(); ++i) {
      const char c = id_text[i];
      if (!(c >= '0' && c <= '9') && !(c == '-' && i == 0)) return NotFound();
    }
    const int id = std::atoi(id_text.c_str());
    const auto raw = raw_tables_.find(id);
    if (raw != raw_tables_.end()) return Ok(raw->second);
    const auto found = tables_.find(id);
    if (found == tables_.end()) return NotFound();
    std::string body;
    for (const Stored& s : found->second) body += s.record_line + "\r\n" + s.values_line + "\r\n";
    return Ok(body);
  }

  std::map<std::string, std::string> accounts_;
  std::map<int, std::vector<Stored>> tables_;
  std::map<int, std::string> raw_tables_;
  std::vector<std::string> paths_;
  std::string motd_ = "Welcome to the Kestrow Up tables.\nGood luck!";
  int uploads_ = 0;
};

}  // namespace ku_score_server

#ifndef KU_SCORE_SERVER_EMBEDDED
// score_server PORT [MAX_REQUESTS [MAX_SECONDS]]: serves on 127.0.0.1:PORT, then stops.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: score_server PORT [MAX_REQUESTS [MAX_SECONDS]]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int max_requests = std::clamp(argc > 2 ? std::atoi(argv[2]) : 100, 1, 10000);
  const int max_seconds = std::clamp(argc > 3 ? std::atoi(argv[3]) : 60, 1, 3600);
  cv::plat::TcpSocket listener;
  if (port <= 0 || !listener.ListenLoopback(port)) {
    std::fprintf(stderr, "score_server: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("score_server: 127.0.0.1:%d, up to %d requests in %d s\n", listener.LocalPort(),
              max_requests, max_seconds);
  std::fflush(stdout);
  ku_score_server::ScoreServer server;
  server.Serve(listener, max_requests, max_seconds * 1000);
  return 0;
}
#endif
