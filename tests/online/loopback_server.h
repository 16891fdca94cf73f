// A scripted server on 127.0.0.1 for the online tests: it answers a fixed number of connections
// on a thread of its own, each as its script says (a reply at once, late or dripped, silence, a
// reset),
// and records what each request sent. Every wait is bounded, so a test that goes wrong ends
// instead of hanging.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"

namespace cv::test {

class ScriptedServer {
 public:
  struct Script {
    std::string reply;    // bytes sent after the request has been read
    bool respond = true;  // false: read the request, then keep silent until the client gives up
    int drip_ms = 0;      // above 0: the reply goes out one byte at a time, this far apart
    bool reset = false;   // end with a reset instead of an orderly close
    int delay_ms = 0;     // above 0: the reply waits this long after the request has been read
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
  // The longest a silent or dripping connection is held, far beyond any client's deadline.
  static constexpr auto kHoldLimit = std::chrono::seconds(30);

  static std::string ReadRequest(plat::TcpSocket& client) {
    std::string request;
    unsigned char byte = 0;
    // A GET head ends "\n\n\r\n"; a POST's body follows its head and ends with "\r\n".
    while (request.size() < 65536 && client.Receive(&byte) == plat::RecvResult::Byte) {
      request += static_cast<char>(byte);
      if (request.size() >= 2 && request.compare(request.size() - 2, 2, "\r\n") == 0) break;
    }
    return request;
  }

  // Held open until the client closes its end (or the hold limit passes).
  static void HoldUntilClientCloses(plat::TcpSocket& client) {
    const auto end = std::chrono::steady_clock::now() + kHoldLimit;
    unsigned char byte = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (client.Receive(&byte) == plat::RecvResult::Closed) break;
    }
  }

  static void SendReply(plat::TcpSocket& client, const Script& s) {
    const size_t step = s.drip_ms > 0 ? 1 : s.reply.size();
    const auto end = std::chrono::steady_clock::now() + kHoldLimit;
    size_t sent = 0;
    while (sent < s.reply.size() && std::chrono::steady_clock::now() < end) {
      const size_t size = std::min(step, s.reply.size() - sent);
      const int n = client.Send(s.reply.data() + sent, static_cast<int>(size));
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
      if (s.drip_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.drip_ms));
    }
  }

  void Run() {
    for (const Script& s : scripts_) {
      // Generous: a test may run frames of a slow (sanitised) build before it connects.
      std::unique_ptr<plat::TcpSocket> client =
          listener_.Accept(static_cast<int>(std::chrono::milliseconds(kHoldLimit).count()));
      if (!client) return;
      requests_.push_back(ReadRequest(*client));
      if (!s.respond) {
        HoldUntilClientCloses(*client);
        continue;
      }
      if (s.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
      SendReply(*client, s);
      if (s.reset) {
        client->Reset();
      } else {
        client->Close();
      }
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
