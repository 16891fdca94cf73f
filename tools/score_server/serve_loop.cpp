// The poll loop behind Serve. Each connection moves through its phases: reading its head,
// waiting for a worker's reply (when it needs one) or for the end of a refusal's pause, writing
// the reply, and draining what the client still sends until it closes.
#include "serve_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <unordered_map>
#include <vector>

#include "http_message.h"

namespace ku_score_server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;
// Connections refused for their address's limit at once; beyond them one is refused without
// reading its request first. Their slots are held only for the refusal's pause.
constexpr size_t kMaxRefusing = 256;
// Lines about the same kind of refusal are written at most this often.
constexpr auto kLogEvery = std::chrono::seconds(10);

enum class Phase { Reading, Waiting, Pausing, Writing, Draining, Done };

struct Connection {
  int fd = -1;
  uint64_t id = 0;
  std::string peer;
  bool refused = false;  // over its address's limit: answered 429 at its deadline, whatever it asks
  Phase phase = Phase::Reading;
  std::string received;
  std::string reply;
  size_t sent = 0;
  size_t drained = 0;
  Clock::time_point deadline;
};

// One line to stderr at most every kLogEvery, so a flood does not flood the log too.
class ThrottledLine {
 public:
  void Write(const std::string& line) {
    const auto now = Clock::now();
    if (written_ && now - last_ < kLogEvery) return;
    written_ = true;
    last_ = now;
    std::fprintf(stderr, "score_server: %s\n", line.c_str());
  }

 private:
  bool written_ = false;
  Clock::time_point last_;
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::string Refusal() { return Reply(429, "Too many connections from your address; try again later"); }

// The reply to a request whose routing or job threw; the operator's line says why.
std::string Failed(const std::exception& e) {
  std::fprintf(stderr, "score_server: request failed: %s\n", e.what());
  return Reply(500, "The server could not answer this request");
}

WorkerPool::Job Guarded(WorkerPool::Job job) {
  return [job = std::move(job)]() -> std::string {
    try {
      return job();
    } catch (const std::exception& e) {
      return Failed(e);
    }
  };
}

class Loop {
 public:
  Loop(const Listener& listener, const Router& route, WorkerPool* pool, const ServeLimits& limits)
      : listener_(listener), route_(route), pool_(pool), limits_(limits) {}
  void Run(const std::atomic<bool>& stop);

 private:
  void StartReply(Connection& c, std::string reply);
  void PauseThenReply(Connection& c, std::string reply, Clock::time_point at);
  void Answer(Connection& c);
  void ReadHead(Connection& c);
  void WriteReply(Connection& c);
  void Drain(Connection& c);
  void Step(Connection& c, short revents);
  void CheckDeadline(Connection& c);
  void AcceptAll();
  void TakeWorkersReplies();
  int PollTimeout() const;
  void Close(Connection& c);

  const Listener& listener_;
  const Router& route_;
  WorkerPool* pool_;
  const ServeLimits& limits_;
  std::vector<Connection> connections_;
  std::unordered_map<std::string, size_t> per_address_;
  size_t refusing_ = 0;
  uint64_t next_id_ = 1;
  ThrottledLine busy_line_, crowded_line_;
};

void Loop::StartReply(Connection& c, std::string reply) {
  c.reply = std::move(reply);
  c.sent = 0;
  c.phase = Phase::Writing;
  c.deadline = After(limits_.send_ms);
}

void Loop::PauseThenReply(Connection& c, std::string reply, Clock::time_point at) {
  c.reply = std::move(reply);
  c.phase = Phase::Pausing;
  c.deadline = at;
}

void Loop::Answer(Connection& c) {
  // A refused connection's deadline is the end of its pause, set when it was accepted.
  if (c.refused) return PauseThenReply(c, Refusal(), c.deadline);
  Routed routed;
  try {
    routed = route_(c.received, c.peer);
  } catch (const std::exception& e) {
    routed = {Failed(e), {}};
  }
  if (routed.refusal) return PauseThenReply(c, std::move(routed.reply), After(kRefusalPauseMs));
  if (!routed.job) return StartReply(c, std::move(routed.reply));
  WorkerPool::Job job = Guarded(std::move(routed.job));
  if (pool_ == nullptr) return StartReply(c, job());
  if (!pool_->TrySubmit(c.id, {c.peer, routed.recent_failures}, std::move(job))) {
    busy_line_.Write("hashing queue full (" + std::to_string(pool_->queue_limit()) +
                     " waiting): logins and uploads refused with 503 for now");
    return PauseThenReply(c, Reply(503, "The server is busy; try again in a moment"),
                          After(kRefusalPauseMs));
  }
  c.phase = Phase::Waiting;
  // The worker always answers; the client's own deadline is the game's, not ours.
  c.deadline = Clock::time_point::max();
}

void Loop::ReadHead(Connection& c) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    c.phase = Phase::Done;  // gone before its request was complete: nobody to answer
    return;
  }
  if (n < 0) return;
  c.received.append(buffer, static_cast<size_t>(n));
  const size_t end = HeadEnd(c.received);
  if (end != std::string::npos && end <= limits_.max_head_bytes) {
    // Bytes after the head (the game's trailing CR LF) count as drained.
    c.drained = c.received.size() - end;
    c.received.resize(end);
    Answer(c);
  } else if (c.received.size() > limits_.max_head_bytes) {
    c.drained = c.received.size();
    StartReply(c, c.refused ? Refusal()
                            : Reply(414, "Request too long: at most " +
                                             std::to_string(limits_.max_head_bytes) + " bytes"));
  }
}

void Loop::WriteReply(Connection& c) {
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
  c.deadline = After(c.refused ? kRefusalPauseMs : limits_.drain_ms);
}

void Loop::Drain(Connection& c) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    c.phase = Phase::Done;
    return;
  }
  c.drained += static_cast<size_t>(n);
  if (c.drained > limits_.max_drain_bytes) c.phase = Phase::Done;
}

void Loop::Step(Connection& c, short revents) {
  if (revents == 0) return;
  switch (c.phase) {
    case Phase::Reading: ReadHead(c); break;
    case Phase::Writing: WriteReply(c); break;
    case Phase::Draining: Drain(c); break;
    case Phase::Waiting:
    case Phase::Pausing:
    case Phase::Done: break;
  }
  // A reply just made is sent at once rather than a poll round later.
  if (c.phase == Phase::Writing) WriteReply(c);
}

void Loop::CheckDeadline(Connection& c) {
  if (c.phase == Phase::Done || Clock::now() < c.deadline) return;
  if (c.phase == Phase::Reading) {
    c.drained = c.received.size();
    StartReply(c, c.refused ? Refusal() : Reply(408, "Request timed out"));
    WriteReply(c);
  } else if (c.phase == Phase::Pausing) {
    StartReply(c, std::move(c.reply));
    WriteReply(c);
  } else {
    c.phase = Phase::Done;
  }
}

void Loop::AcceptAll() {
  while (connections_.size() < limits_.max_connections) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int fd = accept4(listener_.fd(), reinterpret_cast<sockaddr*>(&from), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    Connection c;
    c.fd = fd;
    c.id = next_id_++;
    c.peer = text;
    size_t& open = per_address_[c.peer];
    if (limits_.max_per_address != 0 && open >= limits_.max_per_address) {
      crowded_line_.Write("connections over the limit of " +
                          std::to_string(limits_.max_per_address) + " from " + c.peer +
                          " refused with 429");
      if (refusing_ >= kMaxRefusing) {
        // No room to read its request first: the refusal goes out at once, and may be cut by a
        // reset if the request arrives after the close.
        const std::string refusal = Refusal();
        send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
        close(fd);
        continue;
      }
      c.refused = true;
      ++refusing_;
      c.deadline = After(kRefusalPauseMs);
    } else {
      ++open;
      c.deadline = After(limits_.head_ms);
    }
    connections_.push_back(std::move(c));
  }
}

void Loop::TakeWorkersReplies() {
  for (WorkerPool::Done& done : pool_->TakeDone()) {
    for (Connection& c : connections_) {
      if (c.id != done.id || c.phase != Phase::Waiting) continue;
      StartReply(c, std::move(done.reply));
      WriteReply(c);
      break;
    }
  }
}

int Loop::PollTimeout() const {
  int timeout = kPollMs;
  const auto now = Clock::now();
  for (const Connection& c : connections_) {
    if (c.phase == Phase::Waiting) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now);
    timeout = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout);
  }
  return timeout;
}

void Loop::Close(Connection& c) {
  close(c.fd);
  if (c.refused) {
    --refusing_;
    return;
  }
  const auto it = per_address_.find(c.peer);
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

void Loop::Run(const std::atomic<bool>& stop) {
  std::vector<pollfd> polled;
  while (!stop) {
    polled.clear();
    for (const Connection& c : connections_) {
      short events = POLLIN;
      if (c.phase == Phase::Writing) events = POLLOUT;
      if (c.phase == Phase::Waiting || c.phase == Phase::Pausing) events = 0;
      polled.push_back({c.fd, events, 0});
    }
    const size_t wake_at = polled.size();
    if (pool_ != nullptr) polled.push_back({pool_->wake_fd(), POLLIN, 0});
    const bool accepting = connections_.size() < limits_.max_connections;
    if (accepting) polled.push_back({listener_.fd(), POLLIN, 0});
    const int ready = poll(polled.data(), polled.size(), PollTimeout());
    if (ready < 0 && errno != EINTR) {
      std::perror("score_server: poll");
      break;
    }
    for (size_t i = 0; i < connections_.size(); ++i) {
      if (ready > 0) Step(connections_[i], polled[i].revents);
      CheckDeadline(connections_[i]);
    }
    if (pool_ != nullptr && ready > 0 && (polled[wake_at].revents & POLLIN)) TakeWorkersReplies();
    for (Connection& c : connections_) {
      if (c.phase == Phase::Done) Close(c);
    }
    std::erase_if(connections_, [](const Connection& c) { return c.phase == Phase::Done; });
    if (accepting && ready > 0 && (polled.back().revents & POLLIN)) AcceptAll();
  }
  for (Connection& c : connections_) Close(c);
}

}  // namespace

void Serve(const Listener& listener, const Router& route, WorkerPool* pool,
           const std::atomic<bool>& stop, const ServeLimits& limits) {
  Loop(listener, route, pool, limits).Run(stop);
}

void Serve(const Listener& listener, const Answerer& answer, const std::atomic<bool>& stop,
           const ServeLimits& limits) {
  const Router route = [&answer](const std::string& head, const std::string&) {
    return Routed{answer(head), {}};
  };
  Serve(listener, route, nullptr, stop, limits);
}

}  // namespace ku_score_server
