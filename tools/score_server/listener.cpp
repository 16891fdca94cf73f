// The listening socket, non-blocking so that the serve loop decides every wait itself.
#include "listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ku_score_server {

namespace {

// Deep, so that a burst of connects waits in the queue rather than in SYN retries (the kernel
// caps it at net.core.somaxconn).
constexpr int kBacklog = 4096;

// "a.b.c.d:port", or "[v6]:port".
std::string HostPort(const std::string& address, int port) {
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace

Listener::~Listener() { Close(); }

bool Listener::Listen(const std::string& address, int port, std::string* error) {
  Close();
  IpAddress parsed;
  if (!ParseAddress(address, &parsed)) {
    *error = "not a numeric IPv4 or IPv6 address: " + address;
    return false;
  }
  if (port < 0 || port > 65535) {
    *error = "not a port: " + std::to_string(port);
    return false;
  }
  sockaddr_storage at{};
  socklen_t size = 0;
  ToSocketAddress(parsed, port, &at, &size);
  fd_ = socket(at.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // A restart must not wait for the old connections' TIME_WAIT to pass.
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The kernel stamps what each connection receives with its moment of arrival (the connections
  // accepted take the option from here): a client's wait begins when it sends its request, not
  // when a busy serve loop gets round to reading it. Without stamps the loop counts from its
  // reading.
  setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  if (at.ss_family == AF_INET6) {
    // "::" serves both families whatever the system's default (net.ipv6.bindv6only): an IPv4
    // client comes as a mapped address, which is written as plain IPv4 (CanonicalAddress).
    const int off = 0;
    setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&at), size) != 0 || listen(fd_, kBacklog) != 0) {
    *error = "cannot listen on " + HostPort(address, port) + ": " + std::strerror(errno);
    Close();
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                             : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  address_ = CanonicalAddress(at);
  return true;
}

void Listener::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  port_ = 0;
  address_.clear();
}

std::string Listener::endpoint() const { return HostPort(address_, port_); }

int Listener::Accept(std::string* peer) const {
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  const int fd =
      accept4(fd_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) *peer = CanonicalAddress(from);
  return fd;
}

}  // namespace ku_score_server
