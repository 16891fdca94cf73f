// The stand-in score server of tools/ built into the tests, serving on 127.0.0.1 from a thread of
// the test's own, and the score server requests pointed at it for the test's lifetime.
#pragma once

#include <atomic>
#include <thread>

#define KU_SCORE_SERVER_EMBEDDED
#include "../../tools/score_server.cpp"
#include "online/score_requests.h"

namespace cv::test {

class StandInServer {
 public:
  StandInServer() {
    listening_ = listener_.ListenLoopback(0);
    saved_ = ScoreServer;
    ScoreServer = {"127.0.0.1", listener_.LocalPort()};
  }
  ~StandInServer() {
    Stop();
    ScoreServer = saved_;
  }
  bool listening() const { return listening_; }
  // Configure before Start; read after Stop.
  ku_score_server::ScoreServer& server() { return server_; }
  void Start() {
    thread_ = std::thread([this] { server_.Serve(listener_, 200, 60000, &stop_); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  plat::TcpSocket listener_;
  bool listening_ = false;
  ScoreServerAddress saved_;
  ku_score_server::ScoreServer server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cv::test
