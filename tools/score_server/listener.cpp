// The listening socket, non-blocking so that the serve loop decides every wait itself.
#include "listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ku_score_server {

namespace {

// Deep, so that a burst of connects waits in the queue rather than in SYN retries (the kernel
// caps it at net.core.somaxconn).
constexpr int kBacklog = 4096;

}  // namespace

Listener::~Listener() { Close(); }

bool Listener::Listen(const std::string& address, int port, std::string* error) {
  Close();
  sockaddr_in at{};
  at.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) {
    *error = "not an IPv4 address: " + address;
    return false;
  }
  if (port < 0 || port > 65535) {
    *error = "not a port: " + std::to_string(port);
    return false;
  }
  at.sin_port = htons(static_cast<uint16_t>(port));
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // A restart must not wait for the old connections' TIME_WAIT to pass.
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
      listen(fd_, kBacklog) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
             std::strerror(errno);
    Close();
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.sin_port);
  return true;
}

void Listener::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  port_ = 0;
}

}  // namespace ku_score_server
