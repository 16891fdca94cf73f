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

std::string Ipv4Text(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::string Ipv6Text(const in6_addr& address) {
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
    return Ipv4Text(v4);
  }
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &address, text, sizeof text);
  return text;
}

// "a.b.c.d:port", or "[v6]:port".
std::string HostPort(const std::string& address, int port) {
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// address and port as a socket address of their family; false for no numeric address.
bool SocketAddress(const std::string& address, int port, sockaddr_storage* at, socklen_t* size) {
  *at = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(at);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    *size = sizeof *v4;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(at);
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    *size = sizeof *v6;
    return true;
  }
  return false;
}

}  // namespace

std::string CanonicalAddress(const std::string& address) {
  sockaddr_storage at{};
  socklen_t size = 0;
  return SocketAddress(address, 0, &at, &size) ? CanonicalAddress(at) : std::string();
}

std::string CanonicalAddress(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return Ipv4Text(reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  }
  if (address.ss_family == AF_INET6) {
    return Ipv6Text(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
  }
  return {};
}

Listener::~Listener() { Close(); }

bool Listener::Listen(const std::string& address, int port, std::string* error) {
  Close();
  sockaddr_storage at{};
  socklen_t size = 0;
  if (!SocketAddress(address, port, &at, &size)) {
    *error = "not a numeric IPv4 or IPv6 address: " + address;
    return false;
  }
  if (port < 0 || port > 65535) {
    *error = "not a port: " + std::to_string(port);
    return false;
  }
  fd_ = socket(at.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // A restart must not wait for the old connections' TIME_WAIT to pass.
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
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
