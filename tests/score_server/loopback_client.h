// A raw client for the score server's tests and load bench: it sends bytes as the game does (the
// request, then CR LF in a second send) and reads the reply to the end, telling a clean close from
// a reset, which the game's own client cannot tell apart. Each socket may be bound to a loopback
// address of its own, so one process can be many clients' addresses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace ku_score_server::test {

// The loopback address index of group: 127.group.x.y, distinct for index below 64,000, never
// ending in 0 or 255. Each group of a test or bench is one crowd of clients' addresses.
inline std::string LoopbackAddress(int group, int index) {
  return "127." + std::to_string(group) + "." + std::to_string(index / 250) + "." +
         std::to_string(index % 250 + 1);
}

// address (numeric IPv4 or IPv6) and port as a socket address; its family is AF_UNSPEC when
// address is neither.
struct SocketAddressOf {
  sockaddr_storage at{};
  socklen_t size = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&at); }
};
inline SocketAddressOf SocketAddress(const std::string& address, int port) {
  SocketAddressOf a;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.at);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.at);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    a.size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    a.size = sizeof *v6;
  }
  return a;
}

// A TCP socket for reaching to, bound to the local address from when it is given (all of 127/8
// is local, so one process can be the clients of many addresses), or -1.
inline int SocketFrom(const std::string& from, bool nonblocking, const SocketAddressOf& to) {
  const int fd = socket(to.at.ss_family == AF_INET6 ? AF_INET6 : AF_INET,
                        SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0 || from.empty()) return fd;
  const SocketAddressOf local = SocketAddress(from, 0);
  if (bind(fd, local.get(), local.size) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A connected socket to address:port (IPv4 or IPv6), or -1; from the loopback address from when
// it is given.
inline int ConnectTo(const std::string& address, int port, const std::string& from = "") {
  const SocketAddressOf at = SocketAddress(address, port);
  const int fd = SocketFrom(from, false, at);
  if (fd >= 0 && connect(fd, at.get(), at.size) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A non-blocking socket whose connection to address:port is under way, or -1: for holding
// thousands of connections from one thread, where a full listen queue would stall a blocking
// connect for seconds.
inline int StartConnect(const std::string& address, int port, const std::string& from = "") {
  const SocketAddressOf at = SocketAddress(address, port);
  const int fd = SocketFrom(from, true, at);
  if (fd < 0) return -1;
  if (connect(fd, at.get(), at.size) == 0 || errno == EINPROGRESS) {
    return fd;
  }
  close(fd);
  return -1;
}

struct Exchanged {
  std::string reply;
  bool clean_close = false;  // the reply ended with the server's close, not a reset or a time-out
};

// Reads fd until the server closes it (at most limit), then closes it.
inline Exchanged ReadToClose(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  Exchanged result;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      result.reply.append(buffer, static_cast<size_t>(n));
      continue;
    }
    result.clean_close = n == 0;
    break;
  }
  close(fd);
  return result;
}

// Sends each part in a send of its own, waits a little so that anything the server does at its
// close has arrived, then reads until the server closes (at most 10 s).
inline Exchanged Exchange(int port, const std::string& request, const std::string& tail = "\r\n",
                          const std::string& from = "") {
  const int fd = ConnectTo("127.0.0.1", port, from);
  if (fd < 0) return {};
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  if (!tail.empty()) send(fd, tail.data(), tail.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return ReadToClose(fd);
}

// The game's request bytes for a path (without the CR LF that follows in a second send).
inline std::string GameRequest(const std::string& path) {
  return "GET /" + path + " HTTP/1.0\nHost: 127.0.0.1\nUser-Agent: OstraThttp/1.0\n\n";
}

// The game gives up on an exchange this long after it began.
constexpr std::chrono::milliseconds kGameExchangeLimit{5000};

// One exchange as the game makes it (the head, then CR LF in a second send) from the address
// from, with how long it took and the moment it ended. sent, when given, is counted up once the
// request is out, so a test can tell when all its clients are waiting.
struct Timed {
  Exchanged e;
  double ms = 0;
  std::chrono::steady_clock::time_point done;
};
inline Timed TimedExchange(int port, const std::string& path, const std::string& from,
                           std::chrono::milliseconds limit = std::chrono::seconds(10),
                           std::atomic<int>* sent = nullptr) {
  Timed t;
  const auto start = std::chrono::steady_clock::now();
  const int fd = ConnectTo("127.0.0.1", port, from);
  if (fd >= 0) {
    const std::string request = GameRequest(path);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    send(fd, "\r\n", 2, MSG_NOSIGNAL);
    if (sent != nullptr) ++*sent;
    t.e = ReadToClose(fd, limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start));
  }
  t.done = std::chrono::steady_clock::now();
  t.ms = std::chrono::duration<double, std::milli>(t.done - start).count();
  return t;
}

// The status number of a reply and its body (after the empty line).
inline int StatusOf(const std::string& reply) {
  return reply.size() > 12 && reply.rfind("HTTP/1.0 ", 0) == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}
inline std::string BodyOf(const std::string& reply) {
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

}  // namespace ku_score_server::test
