// The score server of tools/ serving from a thread of the test's own, on 127.0.0.1 with a
// private in-memory database, and the score server requests pointed at it for the test's
// lifetime.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "listener.h"
#include "online/score_requests.h"
#include "platform/tcp.h"  // the tests that include this one probe ports with it
#include "score_server.h"
#include "serve_loop.h"

namespace cv::test {

class StandInServer {
 public:
  StandInServer() {
    std::string error;
    listening_ = server_.Open(":memory:", &error) && listener_.Listen("127.0.0.1", 0, &error);
    server_.RecordPaths(true);
    server_.SetHashCost(1);  // the fastest hashes: tests make many accounts
    server_.SetLimits(ku_score_server::NoClientLimits());  // and many logins from one address
    saved_ = ScoreServer;
    ScoreServer = {"127.0.0.1", listener_.port()};
  }
  ~StandInServer() {
    Stop();
    ScoreServer = saved_;
  }
  bool listening() const { return listening_; }
  // Configure before Start; read after Stop.
  ku_score_server::ScoreServer& server() { return server_; }
  void Start() {
    thread_ = std::thread([this] {
      ku_score_server::Serve(
          listener_, [this](const std::string& head) { return server_.Answer(head); }, stop_);
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  ku_score_server::Listener listener_;
  bool listening_ = false;
  ScoreServerAddress saved_;
  ku_score_server::ScoreServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cv::test
