// The score server's listening socket: TCP on one numeric address, IPv4 or IPv6, and port.
#pragma once

#include <sys/socket.h>

#include <string>

#include "ip_address.h"

namespace ku_score_server {

class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds address (numeric IPv4 or IPv6) and port (0 picks a free one) and listens; false with
  // *error set when it cannot. An IPv6 listener also takes IPv4 clients wherever the address
  // covers them: "::" is every address of both families.
  bool Listen(const std::string& address, int port, std::string* error);
  void Close();
  bool listening() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The port actually bound, which differs from the one asked for when that was 0.
  int port() const { return port_; }
  // "a.b.c.d:port", or "[v6]:port", of the address in its canonical form and the port bound.
  std::string endpoint() const;
  // A connection waiting to be taken, non-blocking, with *peer its client's address in its
  // canonical form; -1 with errno set when none is taken.
  int Accept(std::string* peer) const;

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string address_;
};

}  // namespace ku_score_server
