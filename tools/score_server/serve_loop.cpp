// The poll loop behind Serve. Each connection moves through three phases: reading its head,
// writing the reply, and draining what the client still sends until it closes.
#include "serve_loop.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include "http_message.h"

namespace ku_score_server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;

enum class Phase { Reading, Writing, Draining, Done };

struct Connection {
  int fd = -1;
  Phase phase = Phase::Reading;
  std::string received;
  std::string reply;
  size_t sent = 0;
  size_t drained = 0;
  Clock::time_point deadline;
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

void StartReply(Connection& c, std::string reply, const ServeLimits& limits) {
  c.reply = std::move(reply);
  c.sent = 0;
  c.phase = Phase::Writing;
  c.deadline = After(limits.send_ms);
}

std::string SafeAnswer(const Answerer& answer, const std::string& head) {
  try {
    return answer(head);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "score_server: request failed: %s\n", e.what());
    return Reply(500, "The server could not answer this request");
  }
}

void ReadHead(Connection& c, const Answerer& answer, const ServeLimits& limits) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    c.phase = Phase::Done;  // gone before its request was complete: nobody to answer
    return;
  }
  if (n < 0) return;
  c.received.append(buffer, static_cast<size_t>(n));
  const size_t end = HeadEnd(c.received);
  if (end != std::string::npos && end <= limits.max_head_bytes) {
    // Bytes after the head (the game's trailing CR LF) count as drained.
    c.drained = c.received.size() - end;
    c.received.resize(end);
    StartReply(c, SafeAnswer(answer, c.received), limits);
  } else if (c.received.size() > limits.max_head_bytes) {
    c.drained = c.received.size();
    StartReply(c, Reply(414, "Request too long: at most " +
                                 std::to_string(limits.max_head_bytes) + " bytes"),
               limits);
  }
}

void WriteReply(Connection& c, const ServeLimits& limits) {
  const ssize_t n = send(c.fd, c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.phase = Phase::Done;
    return;
  }
  c.sent += static_cast<size_t>(n);
  if (c.sent < c.reply.size()) return;
  // The reply is complete: the client reads to our end of the stream and then closes.
  shutdown(c.fd, SHUT_WR);
  c.phase = Phase::Draining;
  c.deadline = After(limits.drain_ms);
}

void Drain(Connection& c, const ServeLimits& limits) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    c.phase = Phase::Done;
    return;
  }
  c.drained += static_cast<size_t>(n);
  if (c.drained > limits.max_drain_bytes) c.phase = Phase::Done;
}

void Step(Connection& c, short revents, const Answerer& answer, const ServeLimits& limits) {
  if (revents == 0) return;
  switch (c.phase) {
    case Phase::Reading: ReadHead(c, answer, limits); break;
    case Phase::Writing: WriteReply(c, limits); break;
    case Phase::Draining: Drain(c, limits); break;
    case Phase::Done: break;
  }
  // A reply just made is sent at once rather than a poll round later.
  if (c.phase == Phase::Writing) WriteReply(c, limits);
}

void CheckDeadline(Connection& c, const ServeLimits& limits) {
  if (c.phase == Phase::Done || Clock::now() < c.deadline) return;
  if (c.phase == Phase::Reading) {
    c.drained = c.received.size();
    StartReply(c, Reply(408, "Request timed out"), limits);
    WriteReply(c, limits);
  } else {
    c.phase = Phase::Done;
  }
}

void AcceptAll(const Listener& listener, std::vector<Connection>& connections,
               const ServeLimits& limits) {
  while (connections.size() < limits.max_connections) {
    const int fd = accept4(listener.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Connection c;
    c.fd = fd;
    c.deadline = After(limits.head_ms);
    connections.push_back(std::move(c));
  }
}

int PollTimeout(const std::vector<Connection>& connections) {
  int timeout = kPollMs;
  const auto now = Clock::now();
  for (const Connection& c : connections) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now);
    timeout = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout);
  }
  return timeout;
}

}  // namespace

void Serve(const Listener& listener, const Answerer& answer, const std::atomic<bool>& stop,
           const ServeLimits& limits) {
  std::vector<Connection> connections;
  std::vector<pollfd> polled;
  while (!stop) {
    polled.clear();
    for (const Connection& c : connections) {
      polled.push_back({c.fd, static_cast<short>(c.phase == Phase::Writing ? POLLOUT : POLLIN), 0});
    }
    const bool accepting = connections.size() < limits.max_connections;
    if (accepting) polled.push_back({listener.fd(), POLLIN, 0});
    const int ready = poll(polled.data(), polled.size(), PollTimeout(connections));
    if (ready < 0 && errno != EINTR) {
      std::perror("score_server: poll");
      break;
    }
    for (size_t i = 0; i < connections.size(); ++i) {
      if (ready > 0) Step(connections[i], polled[i].revents, answer, limits);
      CheckDeadline(connections[i], limits);
    }
    for (Connection& c : connections) {
      if (c.phase == Phase::Done) close(c.fd);
    }
    std::erase_if(connections, [](const Connection& c) { return c.phase == Phase::Done; });
    if (accepting && ready > 0 && (polled.back().revents & POLLIN)) {
      AcceptAll(listener, connections, limits);
    }
  }
  for (const Connection& c : connections) close(c.fd);
}

}  // namespace ku_score_server
