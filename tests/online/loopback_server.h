// A scripted server on 127.0.0.1 for the online tests: it answers a fixed number of connections
// on a thread of its own, each with given bytes, and records what each request sent. Every wait
// is bounded, so a test that goes wrong ends instead of hanging.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"

namespace cv::test {

class ScriptedServer {
 public:
  struct Script {
    std::string reply;   // bytes sent after the request has been read
    bool respond = true;  // false: read the request, then keep silent until the client gives up
  };

  explicit ScriptedServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
    listening_ = listener_.ListenLoopback(0);
    port_ = listener_.LocalPort();
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() { Join(); }

  bool listening() const { return listening_; }
  int port() const { return port_; }
  // The requests as received; valid once the server's thread has ended (after Join).
  const std::vector<std::string>& requests() const { return requests_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    for (const Script& s : scripts_) {
      std::unique_ptr<plat::TcpSocket> client = listener_.Accept(5000);
      if (!client) return;
      std::string request;
      unsigned char byte = 0;
      // A GET head ends "\n\n\r\n"; a POST's body follows its head and ends with "\r\n".
      while (request.size() < 65536 && client->Receive(&byte) == plat::RecvResult::Byte) {
        request += static_cast<char>(byte);
        if (request.size() >= 2 && request.compare(request.size() - 2, 2, "\r\n") == 0) break;
      }
      requests_.push_back(request);
      if (!s.respond) {
        // Held open until the client's time-out has passed, then dropped.
        while (client->Receive(&byte) == plat::RecvResult::Byte) {
        }
        continue;
      }
      size_t sent = 0;
      while (sent < s.reply.size()) {
        const int n = client->Send(s.reply.data() + sent, static_cast<int>(s.reply.size() - sent));
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      client->Close();
    }
  }

  std::vector<Script> scripts_;
  plat::TcpSocket listener_;
  bool listening_ = false;
  int port_ = 0;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace cv::test
