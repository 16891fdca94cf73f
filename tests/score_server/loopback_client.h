// A raw client for the score server tests: it sends bytes as the game does (the request, then
// CR LF in a second send) and reads the reply to the end, telling a clean close from a reset,
// which the game's own client cannot tell apart.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace ku_score_server::test {

// A connected socket to address:port, or -1; from the loopback address from when it is given
// (127.0.0.2 and the like are all local), so a test can be several clients' addresses.
inline int ConnectTo(const std::string& address, int port, const std::string& from = "") {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && !from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

struct Exchanged {
  std::string reply;
  bool clean_close = false;  // the reply ended with the server's close, not a reset or a time-out
};

// Reads fd until the server closes it (at most 10 s), then closes it.
inline Exchanged ReadToClose(int fd) {
  Exchanged result;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

// The status number of a reply and its body (after the empty line).
inline int StatusOf(const std::string& reply) {
  return reply.size() > 12 && reply.rfind("HTTP/1.0 ", 0) == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}
inline std::string BodyOf(const std::string& reply) {
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

}  // namespace ku_score_server::test
