// The score server's listening socket: TCP over IPv4 on one numeric address and port.
#pragma once

#include <string>

namespace ku_score_server {

class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds address (numeric IPv4) and port (0 picks a free one) and listens; false with *error
  // set when it cannot.
  bool Listen(const std::string& address, int port, std::string* error);
  void Close();
  bool listening() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The port actually bound, which differs from the one asked for when that was 0.
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace ku_score_server
