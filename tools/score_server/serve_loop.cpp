// The epoll loop behind Serve. Each connection moves through its phases: reading its head,
// waiting for a worker's reply (when it needs one) or for the end of a refusal's pause, writing
// the reply, and draining what the client still sends until it closes. Deadlines sit in one
// ordered set, so a round costs what its events and expired deadlines cost, not what the number
// of open connections does.
//
// Two rules hold the loop together:
// - Whatever may set a connection Done (handling its events, a deadline, a worker's reply, making
//   room) is followed by RemoveIfDone, which alone closes it and frees its slot; a Done
//   connection left standing would hold its slot and descriptor for good.
// - SetPhase sets the watch of every phase but Writing and Done: WriteReply watches for room to
//   write only once a send would block, and a Done connection is about to be closed.
#include "serve_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <set>
#include <unordered_map>
#include <utility>

#include "http_message.h"

namespace ku_score_server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;
constexpr int kEventsPerRound = 512;
// Connections refused for their address's limit at once; beyond them one is refused without
// reading its request first. Their slots are held only for the refusal's pause.
constexpr size_t kMaxRefusing = 256;
// The epoll keys of the two descriptors that are not connections (whose ids start at 1).
constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kWakeKey = UINT64_MAX;
// How long the listener goes unwatched once accept has run out of descriptors: it stays readable
// meanwhile, so watching it would spin the loop. A connection closed in the meantime ends the
// pause sooner.
constexpr int kAcceptPauseMs = 500;

enum class Phase { Reading, Waiting, Pausing, Writing, Draining, Done };

struct Connection {
  int fd = -1;
  uint64_t id = 0;
  // The address the connection counts under: its own, or its proxy's client once the head is
  // read; empty while it counts under none (a trusted proxy's connection, a refused one).
  std::string counted;
  std::string peer;
  bool refused = false;  // over its address's limit: answered 429 at its deadline, whatever it asks
  bool close_after_reply = false;
  Phase phase = Phase::Reading;
  uint32_t events = 0;
  std::string received;
  std::string reply;
  size_t sent = 0;
  size_t drained = 0;
  Clock::time_point deadline = Clock::time_point::max();
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::string Refusal() { return Reply(429, "Too many connections from your address; try again later"); }
std::string Busy() { return Reply(503, "The server is busy; try again in a moment"); }

// The reply to a request whose routing or job threw; the operator's line says why.
std::string Failed(const LogSink& log, const std::exception& e) {
  log(std::string("request failed: ") + e.what());
  return Reply(500, "The server could not answer this request");
}

// The job may still run after the loop has ended, so it holds its own copy of the sink.
WorkerPool::Job Guarded(WorkerPool::Job job, const LogSink& log) {
  return [job = std::move(job), log]() -> std::string {
    try {
      return job();
    } catch (const std::exception& e) {
      return Failed(log, e);
    }
  };
}

// What a phase waits for. A reply is written as soon as it is made, so a connection is watched
// for room to write only once its send would block (see WriteReply).
uint32_t EventsOf(Phase phase) {
  switch (phase) {
    case Phase::Reading:
    case Phase::Draining: return EPOLLIN;
    case Phase::Writing: return EPOLLOUT;
    // Nothing is read meanwhile, but the client's close is watched for (a reset or hang-up is
    // reported anyway): a client gone ends the connection and its queued job.
    case Phase::Waiting:
    case Phase::Pausing: return EPOLLRDHUP;
    case Phase::Done: return 0;
  }
  return 0;
}

class Loop {
 public:
  Loop(const Listener& listener, const Router& route, WorkerPool* pool, const ServeLimits& limits,
       const LogSink& log)
      : listener_(listener), route_(route), pool_(pool), limits_(limits), log_(log) {}
  ~Loop();
  bool Run(const std::atomic<bool>& stop);

 private:
  bool Start();
  void Throttled(const std::string& key, const std::string& line);
  void SetPhase(Connection& c, Phase phase);
  void Watch(Connection& c, uint32_t events);
  void SetDeadline(Connection& c, Clock::time_point at);
  void StartReply(Connection& c, std::string reply);
  void PauseThenReply(Connection& c, std::string reply, Clock::time_point at);
  bool TrustedProxy(const std::string& address) const;
  bool CountUnder(Connection& c, const std::string& address);
  void Uncount(Connection& c);
  void RouteRequest(Connection& c);
  void RefuseBusy(Connection& c, WorkerPool::Lane lane);
  void ReadHead(Connection& c);
  void WriteReply(Connection& c);
  void Drain(Connection& c);
  bool ClientGone(Connection& c, uint32_t events);
  void HandleEvents(Connection& c, uint32_t events);
  void Expire(Connection& c);
  void MakeRoom();
  void AcceptAll();
  void ArmListener(bool on);
  void PauseAccepting();
  void TakeWorkersReplies();
  void StopAccepting();
  int WaitMs() const;
  void Close(Connection& c);
  void RemoveIfDone(uint64_t id);

  const Listener& listener_;
  const Router& route_;
  WorkerPool* pool_;
  const ServeLimits& limits_;
  const LogSink& log_;
  LogThrottle throttle_;
  int epoll_fd_ = -1;
  bool listener_armed_ = false;
  bool accepting_ = true;
  // While accept is paused for want of descriptors: when the listener is watched again.
  Clock::time_point accept_resumes_ = Clock::time_point::max();
  std::unordered_map<uint64_t, Connection> connections_;
  // Ids of the connections still reading their head: the lowest is the oldest.
  std::set<uint64_t> reading_;
  std::set<std::pair<Clock::time_point, uint64_t>> deadlines_;
  std::unordered_map<std::string, size_t> per_address_;
  size_t refusing_ = 0;
  uint64_t next_id_ = 1;
};

Loop::~Loop() {
  for (auto& [id, c] : connections_) {
    if (c.phase == Phase::Waiting && pool_ != nullptr) pool_->Cancel(id);
    close(c.fd);
  }
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

bool Loop::Start() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_fd_ < 0) {
    log_(std::string("cannot serve: epoll: ") + std::strerror(errno));
    return false;
  }
  epoll_event listening{EPOLLIN, {.u64 = kListenerKey}};
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listener_.fd(), &listening) != 0) {
    log_(std::string("cannot serve: epoll on the listener: ") + std::strerror(errno));
    return false;
  }
  listener_armed_ = true;
  epoll_event wake{EPOLLIN, {.u64 = kWakeKey}};
  if (pool_ != nullptr && epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, pool_->wake_fd(), &wake) != 0) {
    log_(std::string("cannot serve: epoll on the workers' signal: ") + std::strerror(errno));
    return false;
  }
  return true;
}

void Loop::Throttled(const std::string& key, const std::string& line) {
  throttle_.Write(key, line, log_);
}

// Leaves the watch alone for Writing and Done (see the rules at the top).
void Loop::SetPhase(Connection& c, Phase phase) {
  if (c.phase == Phase::Reading && phase != Phase::Reading) reading_.erase(c.id);
  c.phase = phase;
  // Most replies go out whole in their first send: no watch for writing, and none to undo.
  if (phase != Phase::Done && phase != Phase::Writing) Watch(c, EventsOf(phase));
}

void Loop::Watch(Connection& c, uint32_t events) {
  if (events == c.events) return;
  c.events = events;
  epoll_event change{events, {.u64 = c.id}};
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c.fd, &change);
}

void Loop::SetDeadline(Connection& c, Clock::time_point at) {
  deadlines_.erase({c.deadline, c.id});
  c.deadline = at;
  if (at != Clock::time_point::max()) deadlines_.insert({at, c.id});
}

void Loop::StartReply(Connection& c, std::string reply) {
  c.reply = std::move(reply);
  c.sent = 0;
  SetPhase(c, Phase::Writing);
  SetDeadline(c, After(limits_.send_ms));
}

void Loop::PauseThenReply(Connection& c, std::string reply, Clock::time_point at) {
  c.reply = std::move(reply);
  SetPhase(c, Phase::Pausing);
  SetDeadline(c, at);
}

bool Loop::TrustedProxy(const std::string& address) const {
  return std::find(limits_.trusted_proxies.begin(), limits_.trusted_proxies.end(), address) !=
         limits_.trusted_proxies.end();
}

bool Loop::CountUnder(Connection& c, const std::string& address) {
  size_t& open = per_address_[address];
  if (limits_.max_per_address != 0 && open >= limits_.max_per_address) {
    Throttled("crowded " + address, "connections over the limit of " +
                                        std::to_string(limits_.max_per_address) + " from " +
                                        address + " refused with 429");
    return false;
  }
  ++open;
  c.counted = address;
  return true;
}

void Loop::Uncount(Connection& c) {
  if (c.counted.empty()) return;
  const auto it = per_address_.find(c.counted);
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
  c.counted.clear();
}

// Turns a complete head into its reply, its refusal's pause or its job on a worker.
void Loop::RouteRequest(Connection& c) {
  // A refused connection's deadline is the end of its pause, set when it was accepted.
  if (c.refused) return PauseThenReply(c, Refusal(), c.deadline);
  if (TrustedProxy(c.peer)) {
    const std::string client = LastForwardedFor(c.received);
    if (!client.empty()) c.peer = client;
    // A proxy carries many players: each of them is held to the address's limit from here on.
    if (!CountUnder(c, c.peer)) return PauseThenReply(c, Refusal(), After(kRefusalPauseMs));
  }
  Routed routed;
  try {
    routed = route_(c.received, c.peer);
  } catch (const std::exception& e) {
    routed = {Failed(log_, e), {}};
  }
  if (routed.refusal) return PauseThenReply(c, std::move(routed.reply), After(kRefusalPauseMs));
  if (!routed.job) return StartReply(c, std::move(routed.reply));
  WorkerPool::Job job = Guarded(std::move(routed.job), log_);
  if (pool_ == nullptr) return StartReply(c, job());
  routed.ticket.address = c.peer;
  if (!pool_->TrySubmit(c.id, routed.ticket, std::move(job))) {
    return RefuseBusy(c, routed.ticket.lane);
  }
  SetPhase(c, Phase::Waiting);
  // The worker always answers; the client's own deadline is the game's, not ours.
  SetDeadline(c, Clock::time_point::max());
}

// A job its lane's queue has no room for, or gave up for another address's, is answered 503
// after the refusal's pause.
void Loop::RefuseBusy(Connection& c, WorkerPool::Lane lane) {
  const std::string line = pool_->FullLine(lane);
  Throttled(line, line);
  PauseThenReply(c, Busy(), After(kRefusalPauseMs));
}

void Loop::ReadHead(Connection& c) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    SetPhase(c, Phase::Done);  // gone before its request was complete: nobody to answer
    return;
  }
  if (n < 0) return;
  c.received.append(buffer, static_cast<size_t>(n));
  const size_t end = HeadEnd(c.received);
  if (end != std::string::npos && end <= limits_.max_head_bytes) {
    // Bytes after the head (the game's trailing CR LF) count as drained.
    c.drained = c.received.size() - end;
    c.received.resize(end);
    RouteRequest(c);
  } else if (c.received.size() > limits_.max_head_bytes) {
    c.drained = c.received.size();
    StartReply(c, c.refused ? Refusal()
                            : Reply(431, "Request too long: at most " +
                                             std::to_string(limits_.max_head_bytes) + " bytes"));
  }
}

void Loop::WriteReply(Connection& c) {
  const ssize_t n = send(c.fd, c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    return SetPhase(c, Phase::Done);
  }
  if (n > 0) c.sent += static_cast<size_t>(n);
  if (c.sent < c.reply.size()) return Watch(c, EventsOf(Phase::Writing));
  // The reply is complete: the client reads to our end of the stream and then closes.
  shutdown(c.fd, SHUT_WR);
  if (c.close_after_reply) return SetPhase(c, Phase::Done);
  SetPhase(c, Phase::Draining);
  SetDeadline(c, After(c.refused ? kRefusalPauseMs : limits_.drain_ms));
}

void Loop::Drain(Connection& c) {
  char buffer[4096];
  const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) return SetPhase(c, Phase::Done);
  c.drained += static_cast<size_t>(n);
  if (c.drained > limits_.max_drain_bytes) SetPhase(c, Phase::Done);
}

// Whether the client of a waiting connection has gone: a reset, a hang-up, or its close read.
// Like nginx by default, a client that shuts only its sending side while it waits is taken as
// gone too: the game, curl and nginx never do that before reading their reply, and it cannot be
// told apart from a close until a send fails.
bool Loop::ClientGone(Connection& c, uint32_t events) {
  if ((events & (EPOLLERR | EPOLLHUP)) != 0) return true;
  if ((events & EPOLLRDHUP) == 0) return false;
  // What it sent after its head comes before its close (the game's trailing CR LF): read it as
  // drained, up to the close.
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    if (n == 0) return true;
    c.drained += static_cast<size_t>(n);
    if (c.drained > limits_.max_drain_bytes) return true;
  }
}

// Moves the connection on by what its socket reported; RemoveIfDone follows.
void Loop::HandleEvents(Connection& c, uint32_t events) {
  switch (c.phase) {
    case Phase::Reading: ReadHead(c); break;
    case Phase::Writing: WriteReply(c); break;
    case Phase::Draining: Drain(c); break;
    case Phase::Waiting:
    case Phase::Pausing:
      if (!ClientGone(c, events)) break;
      // Its queued hash goes with it; one already running finishes, and its reply is dropped.
      if (c.phase == Phase::Waiting && pool_ != nullptr) pool_->Cancel(c.id);
      SetPhase(c, Phase::Done);
      break;
    case Phase::Done: break;
  }
  // A reply just made is sent at once rather than a round later.
  if (c.phase == Phase::Writing) WriteReply(c);
}

void Loop::Expire(Connection& c) {
  if (c.phase == Phase::Reading) {
    c.drained = c.received.size();
    // A client that has not sent its head in time gets no more of its slot.
    c.close_after_reply = !c.refused;
    StartReply(c, c.refused ? Refusal() : Reply(408, "Request timed out"));
    WriteReply(c);
  } else if (c.phase == Phase::Pausing) {
    StartReply(c, std::move(c.reply));
    WriteReply(c);
  } else {
    SetPhase(c, Phase::Done);
  }
}

// Closes the oldest connection still sending its head, to make room for a newcomer.
void Loop::MakeRoom() {
  Throttled("slots short", "all " + std::to_string(limits_.max_connections) +
                               " connection slots taken: closing the oldest connections still"
                               " sending their request");
  Connection& oldest = connections_.at(*reading_.begin());
  SetPhase(oldest, Phase::Done);
  RemoveIfDone(oldest.id);
}

void Loop::AcceptAll() {
  for (;;) {
    const bool full = connections_.size() >= limits_.max_connections;
    if (full && reading_.empty()) {
      Throttled("slots taken", "all " + std::to_string(limits_.max_connections) +
                                   " connection slots taken by requests being answered: new"
                                   " connections wait in the listen queue");
      return ArmListener(false);
    }
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int fd = accept4(listener_.fd(), reinterpret_cast<sockaddr*>(&from), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        Throttled("files", std::string("cannot accept: ") + std::strerror(errno));
        PauseAccepting();
      }
      return;
    }
    // Only once someone is really waiting for a slot is one taken from a slow head.
    if (full) MakeRoom();
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    const uint64_t id = next_id_++;
    Connection& c = connections_[id];
    c.fd = fd;
    c.id = id;
    c.peer = text;
    c.events = EventsOf(Phase::Reading);
    epoll_event watch{c.events, {.u64 = id}};
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &watch);
    reading_.insert(id);
    // A trusted proxy's connection is counted under its client once the head names it.
    if (TrustedProxy(c.peer) || CountUnder(c, c.peer)) {
      SetDeadline(c, After(limits_.head_ms));
      continue;
    }
    if (refusing_ >= kMaxRefusing) {
      // No room to read its request first: the refusal goes out at once, and may be cut by a
      // reset if the request arrives after the close.
      const std::string refusal = Refusal();
      send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
      SetPhase(c, Phase::Done);
      RemoveIfDone(id);
      continue;
    }
    c.refused = true;
    ++refusing_;
    SetDeadline(c, After(kRefusalPauseMs));
  }
}

void Loop::ArmListener(bool on) {
  if (on == listener_armed_ || (on && !accepting_)) return;
  listener_armed_ = on;
  epoll_event change{on ? static_cast<uint32_t>(EPOLLIN) : 0u, {.u64 = kListenerKey}};
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listener_.fd(), &change);
}

// The clients meanwhile wait in the listen queue, as when every slot is taken.
void Loop::PauseAccepting() {
  accept_resumes_ = After(kAcceptPauseMs);
  ArmListener(false);
}

void Loop::TakeWorkersReplies() {
  for (WorkerPool::Done& done : pool_->TakeDone()) {
    const auto it = connections_.find(done.id);
    if (it == connections_.end() || it->second.phase != Phase::Waiting) continue;
    Connection& c = it->second;
    if (done.dropped) {
      RefuseBusy(c, done.lane);
      continue;
    }
    StartReply(c, std::move(done.reply));
    WriteReply(c);
    RemoveIfDone(c.id);
  }
}

void Loop::StopAccepting() {
  accepting_ = false;
  // Clients already in the listen queue have sent their requests: they are served too.
  AcceptAll();
  // Off the set for good: a listener that no longer listens reports a hang-up forever.
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listener_.fd(), nullptr);
  listener_armed_ = false;
  // Whoever connects from now on is refused by the system at once rather than left waiting.
  shutdown(listener_.fd(), SHUT_RD);
  log_("stopping: no new connections; answering the " + std::to_string(connections_.size()) +
       " open for at most " + std::to_string(limits_.finish_ms / 1000) + " s");
}

int Loop::WaitMs() const {
  const Clock::time_point next =
      std::min(accept_resumes_,
               deadlines_.empty() ? Clock::time_point::max() : deadlines_.begin()->first);
  if (next == Clock::time_point::max()) return kPollMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  return std::clamp(static_cast<int>(left.count()) + 1, 0, kPollMs);
}

void Loop::Close(Connection& c) {
  close(c.fd);  // which also takes it off the epoll set
  reading_.erase(c.id);
  deadlines_.erase({c.deadline, c.id});
  Uncount(c);
  if (c.refused) --refusing_;
}

// Removes the connection when it is done, and lets a waiting newcomer have its slot: the
// descriptor it frees also ends a pause for want of descriptors.
void Loop::RemoveIfDone(uint64_t id) {
  const auto it = connections_.find(id);
  if (it == connections_.end() || it->second.phase != Phase::Done) return;
  Close(it->second);
  connections_.erase(it);
  accept_resumes_ = Clock::time_point::max();
  ArmListener(true);
}

bool Loop::Run(const std::atomic<bool>& stop) {
  if (!Start()) return false;
  epoll_event events[kEventsPerRound];
  Clock::time_point finish_by = Clock::time_point::max();
  while (accepting_ || (!connections_.empty() && Clock::now() < finish_by)) {
    if (accepting_ && stop) {
      StopAccepting();
      finish_by = After(limits_.finish_ms);
    }
    const int ready = epoll_wait(epoll_fd_, events, kEventsPerRound, WaitMs());
    if (ready < 0 && errno != EINTR) {
      log_(std::string("epoll_wait: ") + std::strerror(errno));
      return false;
    }
    for (int i = 0; i < ready; ++i) {
      const uint64_t key = events[i].data.u64;
      if (key == kListenerKey) {
        if (accepting_) AcceptAll();
      } else if (key == kWakeKey) {
        TakeWorkersReplies();
      } else if (const auto it = connections_.find(key); it != connections_.end()) {
        HandleEvents(it->second, events[i].events);
        RemoveIfDone(key);
      }
    }
    const auto now = Clock::now();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
      const uint64_t id = deadlines_.begin()->second;
      Connection& c = connections_.at(id);
      SetDeadline(c, Clock::time_point::max());
      Expire(c);
      RemoveIfDone(id);
    }
    if (now >= accept_resumes_) {
      accept_resumes_ = Clock::time_point::max();
      ArmListener(true);
    }
  }
  if (!connections_.empty()) {
    log_("stopped with " + std::to_string(connections_.size()) + " connections unanswered");
  }
  return true;
}

}  // namespace

bool Serve(const Listener& listener, const Router& route, WorkerPool* pool,
           const std::atomic<bool>& stop, const ServeLimits& limits, const LogSink& log) {
  return Loop(listener, route, pool, limits, log).Run(stop);
}

bool Serve(const Listener& listener, const Answerer& answer, const std::atomic<bool>& stop,
           const ServeLimits& limits) {
  const Router route = [&answer](const std::string& head, const std::string&) {
    return Routed{answer(head), {}};
  };
  return Serve(listener, route, nullptr, stop, limits);
}

}  // namespace ku_score_server
