// The epoll loop behind Serve. Each connection moves through its phases: reading its head (or,
// over a connection limit, being refused), waiting for a worker's reply (when it needs one) or
// for the end of a refusal's pause, writing the reply, and draining what the client still sends
// until it closes. Deadlines sit in one ordered set, so a round costs what its events and expired
// deadlines cost, not what the number of open connections does.
//
// Two rules hold the loop together:
// - Whatever may set a connection Done (handling its events, a deadline, a worker's reply, making
//   room) is followed by RemoveIfDone, which alone closes it and frees its slot; a Done
//   connection left standing would hold its slot and descriptor for good.
// - SetPhase sets the watch of every phase but Writing and Done: WriteReply watches for room to
//   write only once a send would block, and a Done connection is about to be closed.
#include "serve_loop.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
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

#include "connection_counts.h"
#include "http_message.h"

namespace ku_score_server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 100;
constexpr int kEventsPerRound = 512;
// Connections refused for a connection limit at once; beyond them one is refused without
// reading its request first. Their slots are held only for the refusal's pause.
constexpr size_t kMaxRefusing = 256;
// Newcomers refused beyond the connection slots at once (see Loop::RefuseNewcomer): within the
// descriptors the server keeps beside the slots, which its database needs too.
constexpr size_t kNewcomersRefused = 32;
// The epoll keys of the two descriptors that are not connections (whose ids start at 1).
constexpr uint64_t kListenerKey = 0;
constexpr uint64_t kWakeKey = UINT64_MAX;
// How long the listener goes unwatched once accept has run out of descriptors: it stays readable
// meanwhile, so watching it would spin the loop. A connection closed in the meantime ends the
// pause sooner.
constexpr int kAcceptPauseMs = 500;

// Refusing: over a connection limit, its request is read (as much as comes) until the end of
// the refusal's pause, so that the refusal is not cut by a reset; then it is refused whatever it
// asked.
enum class Phase { Reading, Refusing, Waiting, Pausing, Writing, Draining, Done };

// What follows a reply once it is sent: the client's close is awaited for limits.drain_ms, or
// for a refusal's pause only (a refused client has no further claim on its slot), or not at all
// (a client too slow with its head).
enum class AfterReply { Drain, DrainBriefly, Close };

struct Connection {
  int fd = -1;
  uint64_t id = 0;
  // What the connection counts under: its address's groups, or its proxy's client's once the
  // head is read; empty while it counts under none (a trusted proxy's connection, a refused one).
  ConnectionCounts::Counted counted;
  std::string peer;
  AfterReply after_reply = AfterReply::Drain;
  Phase phase = Phase::Reading;
  uint32_t events = 0;
  std::string received;
  std::string reply;
  size_t sent = 0;
  size_t drained = 0;
  Clock::time_point deadline = Clock::time_point::max();
  // The turn of accepting it came in (see Loop::accept_turn_).
  uint64_t accept_turn = 0;
  // Once its head is complete: when the head's last bytes reached this machine, which the loop
  // may read later, and by when its reply must be made for the client to read it, reckoned from
  // then (limits.answer_ms).
  Clock::time_point came = Clock::time_point::max();
  Clock::time_point answer_by = Clock::time_point::max();
};

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::string Refusal(const ConnectionCounts::Over& over) {
  return Reply(429, std::string("Too many connections from your ") +
                        (over.network ? "network" : "address") + "; try again later");
}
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
    case Phase::Refusing:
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

// What a receive returned, as the loop reads it: the bytes it gave, 0 when nothing is there yet,
// -1 when the client has closed or the connection failed.
ssize_t Received(ssize_t n) {
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;
}

// One recv into buffer (see Received).
ssize_t ReceiveSome(int fd, char* buffer, size_t size) { return Received(recv(fd, buffer, size, 0)); }

// The same, with *arrived set to when the kernel received the bytes read (the listener asks it
// to stamp them, see Listener::Listen), on the steady clock; to now when they came unstamped.
// A loop that falls behind reads a request late, while its client's wait began when it sent it.
ssize_t ReceiveStamped(int fd, char* buffer, size_t size, Clock::time_point* arrived) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  iovec part{buffer, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = Received(recvmsg(fd, &message, 0));
  if (n <= 0) return n;
  const Clock::time_point now = Clock::now();
  *arrived = now;
  for (cmsghdr* m = CMSG_FIRSTHDR(&message); m != nullptr; m = CMSG_NXTHDR(&message, m)) {
    if (m->cmsg_level != SOL_SOCKET || m->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(m), sizeof stamp);
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The stamp is on the wall clock: its age, taken at once, moves it onto the steady one. A
    // wall clock set back meanwhile could make it seem to come from the future: never after now.
    const auto age = std::chrono::seconds(wall.tv_sec - stamp.tv_sec) +
                     std::chrono::nanoseconds(wall.tv_nsec - stamp.tv_nsec);
    if (age > Clock::duration::zero()) {
      *arrived = now - std::chrono::duration_cast<Clock::duration>(age);
    }
  }
  return n;
}

// The epoll set of the loop: the listener, the workers' signal and every connection, each under
// its key.
class EventSet {
 public:
  EventSet() = default;
  ~EventSet() {
    if (fd_ >= 0) close(fd_);
  }
  EventSet(const EventSet&) = delete;
  EventSet& operator=(const EventSet&) = delete;

  bool Open() {
    fd_ = epoll_create1(EPOLL_CLOEXEC);
    return fd_ >= 0;
  }
  bool Add(int fd, uint64_t key, uint32_t events) {
    epoll_event watch{events, {.u64 = key}};
    return epoll_ctl(fd_, EPOLL_CTL_ADD, fd, &watch) == 0;
  }
  void Change(int fd, uint64_t key, uint32_t events) {
    epoll_event change{events, {.u64 = key}};
    epoll_ctl(fd_, EPOLL_CTL_MOD, fd, &change);
  }
  void Remove(int fd) { epoll_ctl(fd_, EPOLL_CTL_DEL, fd, nullptr); }
  int Wait(epoll_event* events, int count, int ms) { return epoll_wait(fd_, events, count, ms); }

 private:
  int fd_ = -1;
};

// The connections' deadlines in one ordered set, so that a round looks only at those that have
// passed.
class Deadlines {
 public:
  // Clock::time_point::max() is none.
  void Set(Connection& c, Clock::time_point at) {
    Forget(c);
    c.deadline = at;
    if (at != Clock::time_point::max()) set_.insert({at, c.id});
  }
  void Forget(const Connection& c) { set_.erase({c.deadline, c.id}); }
  Clock::time_point Next() const {
    return set_.empty() ? Clock::time_point::max() : set_.begin()->first;
  }
  // The id of the connection whose deadline passed first, by now; 0 (no connection's) when
  // none has.
  uint64_t Due(Clock::time_point now) const {
    return !set_.empty() && set_.begin()->first <= now ? set_.begin()->second : 0;
  }

 private:
  std::set<std::pair<Clock::time_point, uint64_t>> set_;
};

class Loop {
 public:
  Loop(const Listener& listener, const Router& route, WorkerPool* pool, const ServeLimits& limits,
       const LogSink& log)
      : listener_(listener),
        route_(route),
        pool_(pool),
        limits_(limits),
        log_(log),
        counts_({limits.max_per_address, limits.max_per_v4_network, limits.max_per_v6_network,
                 limits.max_per_v6_site}) {
    // In the form the connections' own addresses are written in, which they are compared with.
    for (const std::string& proxy : limits.trusted_proxies) {
      trusted_.push_back(CanonicalAddress(proxy));
    }
  }
  ~Loop();
  bool Run(const std::atomic<bool>& stop);

 private:
  // The loop itself.
  bool Start();
  bool Round();
  void Dispatch(const epoll_event& event);
  void ExpireDue(Clock::time_point now);
  int WaitMs() const;
  void Throttled(const std::string& key, const std::string& line);
  // A connection's phase, watch and deadline.
  void SetPhase(Connection& c, Phase phase);
  void Watch(Connection& c, uint32_t events);
  void SetDeadline(Connection& c, Clock::time_point at);
  void StartReply(Connection& c, std::string reply, AfterReply after = AfterReply::Drain);
  void PauseThenReply(Connection& c, std::string reply, Clock::time_point at);
  void PauseThenReply(Connection& c, std::string reply);
  // The address a connection counts under.
  bool TrustedProxy(const std::string& address) const;
  std::string CountUnder(Connection& c, const std::string& address);
  std::string CountForwardedClient(Connection& c);
  void Uncount(Connection& c);
  // Its request.
  void RouteRequest(Connection& c);
  Routed RouteGuarded(const Connection& c);
  void SubmitJob(Connection& c, Routed routed);
  void RefuseBusy(Connection& c, WorkerPool::Lane lane);
  // What its socket and its deadline call for.
  void HandleEvents(Connection& c, uint32_t events);
  void ReadHead(Connection& c);
  void TakeHead(Connection& c);
  void TakeRefusedHead(Connection& c);
  void WriteReply(Connection& c);
  void Drain(Connection& c);
  bool ClientGone(Connection& c, uint32_t events);
  void EndGone(Connection& c);
  void Expire(Connection& c);
  void ExpireQueued(Connection& c);
  void AnswerRunningLate(Connection& c);
  void TakeWorkersReplies();
  // Newcomers.
  void AcceptAll();
  bool RoomToAccept();
  bool MakeRoom();
  Connection& Add(int fd, const std::string& peer);
  void Admit(int fd, const std::string& peer);
  void RefuseNewcomer(int fd, const std::string& peer);
  void RefuseOverLimit(Connection& c, std::string refusal);
  void ArmListener(bool on);
  void PauseAccepting();
  void ResumeAcceptingWhenDue(Clock::time_point now);
  void StopAccepting();
  // The end of a connection.
  void Close(Connection& c);
  void RemoveIfDone(uint64_t id);

  const Listener& listener_;
  const Router& route_;
  WorkerPool* pool_;
  const ServeLimits& limits_;
  const LogSink& log_;
  std::vector<std::string> trusted_;
  LogThrottle throttle_;
  EventSet events_;
  bool listener_armed_ = false;
  bool accepting_ = true;
  // While accept is paused for want of descriptors: when the listener is watched again.
  Clock::time_point accept_resumes_ = Clock::time_point::max();
  std::unordered_map<uint64_t, Connection> connections_;
  // Counts the calls of AcceptAll: the connections accepted in one have had no chance yet to
  // send anything.
  uint64_t accept_turn_ = 0;
  // Ids of the connections still reading their head in a slot of their own (Reading): the
  // lowest is the oldest. One being refused (Refusing) is not among them: it is told why at the
  // end of its pause, never closed unanswered to make room.
  std::set<uint64_t> reading_;
  Deadlines deadlines_;
  ConnectionCounts counts_;
  // Connections in Refusing.
  size_t refusing_ = 0;
  uint64_t next_id_ = 1;
};

Loop::~Loop() {
  for (auto& [id, c] : connections_) {
    if (c.phase == Phase::Waiting && pool_ != nullptr) pool_->Cancel(id);
    close(c.fd);
  }
}

bool Loop::Run(const std::atomic<bool>& stop) {
  if (!Start()) return false;
  Clock::time_point finish_by = Clock::time_point::max();
  while (accepting_ || (!connections_.empty() && Clock::now() < finish_by)) {
    if (accepting_ && stop) {
      StopAccepting();
      finish_by = After(limits_.finish_ms);
    }
    if (!Round()) return false;
  }
  if (!connections_.empty()) {
    log_("stopped with " + std::to_string(connections_.size()) + " connections unanswered");
  }
  return true;
}

bool Loop::Start() {
  if (!events_.Open()) {
    log_(std::string("cannot serve: epoll: ") + std::strerror(errno));
    return false;
  }
  if (!events_.Add(listener_.fd(), kListenerKey, EPOLLIN)) {
    log_(std::string("cannot serve: epoll on the listener: ") + std::strerror(errno));
    return false;
  }
  listener_armed_ = true;
  if (pool_ != nullptr && !events_.Add(pool_->wake_fd(), kWakeKey, EPOLLIN)) {
    log_(std::string("cannot serve: epoll on the workers' signal: ") + std::strerror(errno));
    return false;
  }
  return true;
}

// One wait, then what its events, the deadlines passed meanwhile and the end of an accept pause
// call for. False when the wait itself failed.
bool Loop::Round() {
  epoll_event events[kEventsPerRound];
  const int ready = events_.Wait(events, kEventsPerRound, WaitMs());
  if (ready < 0 && errno != EINTR) {
    log_(std::string("epoll_wait: ") + std::strerror(errno));
    return false;
  }
  for (int i = 0; i < ready; ++i) Dispatch(events[i]);
  const auto now = Clock::now();
  ExpireDue(now);
  ResumeAcceptingWhenDue(now);
  return true;
}

void Loop::Dispatch(const epoll_event& event) {
  const uint64_t key = event.data.u64;
  if (key == kListenerKey) {
    if (accepting_) AcceptAll();
  } else if (key == kWakeKey) {
    TakeWorkersReplies();
  } else if (const auto it = connections_.find(key); it != connections_.end()) {
    HandleEvents(it->second, event.events);
    RemoveIfDone(key);
  }
}

void Loop::ExpireDue(Clock::time_point now) {
  for (uint64_t id; (id = deadlines_.Due(now)) != 0;) {
    Connection& c = connections_.at(id);
    SetDeadline(c, Clock::time_point::max());
    Expire(c);
    RemoveIfDone(id);
  }
}

int Loop::WaitMs() const {
  const Clock::time_point next = std::min(accept_resumes_, deadlines_.Next());
  if (next == Clock::time_point::max()) return kPollMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
  return std::clamp(static_cast<int>(left.count()) + 1, 0, kPollMs);
}

void Loop::Throttled(const std::string& key, const std::string& line) {
  throttle_.Write(key, line, log_);
}

// Leaves the watch alone for Writing and Done (see the rules at the top).
void Loop::SetPhase(Connection& c, Phase phase) {
  if (c.phase == Phase::Reading && phase != Phase::Reading) reading_.erase(c.id);
  if (c.phase != Phase::Refusing && phase == Phase::Refusing) ++refusing_;
  if (c.phase == Phase::Refusing && phase != Phase::Refusing) --refusing_;
  c.phase = phase;
  // Most replies go out whole in their first send: no watch for writing, and none to undo.
  if (phase != Phase::Done && phase != Phase::Writing) Watch(c, EventsOf(phase));
}

void Loop::Watch(Connection& c, uint32_t events) {
  if (events == c.events) return;
  c.events = events;
  events_.Change(c.fd, c.id, events);
}

void Loop::SetDeadline(Connection& c, Clock::time_point at) { deadlines_.Set(c, at); }

void Loop::StartReply(Connection& c, std::string reply, AfterReply after) {
  c.reply = std::move(reply);
  c.sent = 0;
  c.after_reply = after;
  SetPhase(c, Phase::Writing);
  SetDeadline(c, After(limits_.send_ms));
}

void Loop::PauseThenReply(Connection& c, std::string reply, Clock::time_point at) {
  c.reply = std::move(reply);
  SetPhase(c, Phase::Pausing);
  SetDeadline(c, at);
}

// After the refusal's pause, but never past the moment by which the client must have its reply.
void Loop::PauseThenReply(Connection& c, std::string reply) {
  PauseThenReply(c, std::move(reply), std::min(After(kRefusalPauseMs), c.answer_by));
}

bool Loop::TrustedProxy(const std::string& address) const {
  return std::find(trusted_.begin(), trusted_.end(), address) != trusted_.end();
}

// The refusal when address, or one of its networks, has all the connections it may have, else
// the empty text with the connection counted.
std::string Loop::CountUnder(Connection& c, const std::string& address) {
  ConnectionCounts::Over over;
  if (counts_.Take(address, &c.counted, &over)) return std::string();
  // Capped over all addresses too: a flood from a whole network must not grow the log.
  throttle_.WriteFrom("crowded", over.group,
                      "connections over the limit of " + std::to_string(over.limit) + " from " +
                          over.group + " refused with 429",
                      log_);
  return Refusal(over);
}

// A proxy carries many players: each of them, and each network of theirs, is held to its limit
// from the moment its head names it.
std::string Loop::CountForwardedClient(Connection& c) {
  // Written as a peer of its own would be, however the proxy wrote it.
  const std::string client = CanonicalAddress(LastForwardedFor(c.received));
  if (!client.empty()) c.peer = client;
  return CountUnder(c, c.peer);
}

void Loop::Uncount(Connection& c) { counts_.Give(&c.counted); }

// Turns a complete head into its reply, its refusal's pause or its job on a worker.
void Loop::RouteRequest(Connection& c) {
  if (TrustedProxy(c.peer)) {
    std::string refusal = CountForwardedClient(c);
    if (!refusal.empty()) return PauseThenReply(c, std::move(refusal));
  }
  Routed routed = RouteGuarded(c);
  if (routed.refusal) return PauseThenReply(c, std::move(routed.reply));
  if (!routed.job) return StartReply(c, std::move(routed.reply));
  SubmitJob(c, std::move(routed));
}

Routed Loop::RouteGuarded(const Connection& c) {
  try {
    return route_(c.received, c.peer);
  } catch (const std::exception& e) {
    return {Failed(log_, e), {}};
  }
}

void Loop::SubmitJob(Connection& c, Routed routed) {
  WorkerPool::Job job = Guarded(std::move(routed.job), log_);
  if (pool_ == nullptr) return StartReply(c, job());
  routed.ticket.address = c.peer;
  routed.ticket.answer_by = c.answer_by;
  if (!pool_->TrySubmit(c.id, routed.ticket, std::move(job))) {
    return RefuseBusy(c, routed.ticket.lane);
  }
  SetPhase(c, Phase::Waiting);
  // Its client's patience: a job begun after it could only answer someone gone.
  SetDeadline(c, std::min(c.came + std::chrono::milliseconds(limits_.queue_ms), c.answer_by));
}

// A job its lane's queue has no room for, or gave up for another address's, is answered 503
// after the refusal's pause.
void Loop::RefuseBusy(Connection& c, WorkerPool::Lane lane) {
  const std::string line = pool_->FullLine(lane);
  Throttled(line, line);
  PauseThenReply(c, Busy());
}

// Moves the connection on by what its socket reported; RemoveIfDone follows.
void Loop::HandleEvents(Connection& c, uint32_t events) {
  switch (c.phase) {
    case Phase::Reading:
    case Phase::Refusing: ReadHead(c); break;
    case Phase::Writing: WriteReply(c); break;
    case Phase::Draining: Drain(c); break;
    case Phase::Waiting:
    case Phase::Pausing:
      if (ClientGone(c, events)) EndGone(c);
      break;
    case Phase::Done: break;
  }
  // A reply just made is sent at once rather than a round later.
  if (c.phase == Phase::Writing) WriteReply(c);
}

void Loop::ReadHead(Connection& c) {
  char buffer[4096];
  Clock::time_point arrived;
  const ssize_t n = ReceiveStamped(c.fd, buffer, sizeof buffer, &arrived);
  // Gone before its request was complete: nobody to answer.
  if (n < 0) return SetPhase(c, Phase::Done);
  if (n == 0) return;
  c.received.append(buffer, static_cast<size_t>(n));
  if (c.phase == Phase::Refusing) return TakeRefusedHead(c);
  c.came = arrived;
  TakeHead(c);
}

// Routes the head once it is complete, and refuses one that has grown past the limit.
void Loop::TakeHead(Connection& c) {
  const size_t end = HeadEnd(c.received);
  if (end != std::string::npos && end <= limits_.max_head_bytes) {
    // Bytes after the head (the game's trailing CR LF) count as drained.
    c.drained = c.received.size() - end;
    c.received.resize(end);
    c.answer_by = c.came + std::chrono::milliseconds(limits_.answer_ms);
    RouteRequest(c);
  } else if (c.received.size() > limits_.max_head_bytes) {
    c.drained = c.received.size();
    StartReply(c, Reply(431, "Request too long: at most " +
                                 std::to_string(limits_.max_head_bytes) + " bytes"));
  }
}

// A refused connection's request is only read, up to the end of its pause (its deadline, set
// when it was accepted); one that grows past the limit is refused at once.
void Loop::TakeRefusedHead(Connection& c) {
  if (c.received.size() <= limits_.max_head_bytes) return;
  c.drained = c.received.size();
  StartReply(c, std::move(c.reply), AfterReply::DrainBriefly);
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
  if (c.after_reply == AfterReply::Close) return SetPhase(c, Phase::Done);
  SetPhase(c, Phase::Draining);
  SetDeadline(c, After(c.after_reply == AfterReply::DrainBriefly ? kRefusalPauseMs
                                                                  : limits_.drain_ms));
}

void Loop::Drain(Connection& c) {
  char buffer[4096];
  const ssize_t n = ReceiveSome(c.fd, buffer, sizeof buffer);
  if (n == 0) return;
  if (n < 0) return SetPhase(c, Phase::Done);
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
    const ssize_t n = ReceiveSome(c.fd, buffer, sizeof buffer);
    if (n <= 0) return n < 0;
    c.drained += static_cast<size_t>(n);
    if (c.drained > limits_.max_drain_bytes) return true;
  }
}

// Its queued hash goes with it; one already running finishes, and its reply is dropped.
void Loop::EndGone(Connection& c) {
  if (c.phase == Phase::Waiting && pool_ != nullptr) pool_->Cancel(c.id);
  SetPhase(c, Phase::Done);
}

void Loop::Expire(Connection& c) {
  switch (c.phase) {
    case Phase::Reading:
      c.drained = c.received.size();
      // A client that has not sent its head in time gets no more of its slot.
      StartReply(c, Reply(408, "Request timed out"), AfterReply::Close);
      return WriteReply(c);
    case Phase::Refusing:
      // What its request held is of no matter: it is refused.
      c.drained = c.received.size();
      StartReply(c, std::move(c.reply), AfterReply::DrainBriefly);
      return WriteReply(c);
    case Phase::Pausing:
      StartReply(c, std::move(c.reply));
      return WriteReply(c);
    case Phase::Waiting: return ExpireQueued(c);
    case Phase::Writing:
    case Phase::Draining:
    case Phase::Done: return SetPhase(c, Phase::Done);
  }
}

// A job still queued when its client can no longer use the reply is dropped, its reservation
// given back with it, and the client is told the server is busy as a full queue tells it, after
// the refusal's pause, so that a client retrying at once cannot resubmit at once. One already
// running is left to finish, as a hash cannot be stopped halfway and what it stores is kept, but
// its client is answered by its answer_by whether it has finished or not: on a machine short of
// CPU a hash can take longer than the whole of a client's wait, however well the time the jobs
// took lately foretold it.
void Loop::ExpireQueued(Connection& c) {
  if (pool_ == nullptr) return;
  if (!pool_->Cancel(c.id)) {
    if (Clock::now() < c.answer_by) return SetDeadline(c, c.answer_by);
    return AnswerRunningLate(c);
  }
  Throttled("queue timed out",
            "jobs still queued " + std::to_string(std::min(limits_.queue_ms, limits_.answer_ms)) +
                " ms after their request dropped unrun and answered 503");
  PauseThenReply(c, Busy());
}

// Told the server is busy at once, with no pause: its client is about to give up. The job runs
// on, and its reply is dropped when it comes; what it did stays done (a password that passed is
// remembered, so the client's next try is answered without a hash).
void Loop::AnswerRunningLate(Connection& c) {
  Throttled("running late", "jobs still running " + std::to_string(limits_.answer_ms) +
                                " ms after their request answered 503 (they run on, and what"
                                " they store is kept)");
  StartReply(c, Busy());
  WriteReply(c);
}

void Loop::TakeWorkersReplies() {
  for (WorkerPool::Done& done : pool_->TakeDone()) {
    const auto it = connections_.find(done.id);
    if (it == connections_.end() || it->second.phase != Phase::Waiting) continue;
    Connection& c = it->second;
    if (done.late) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          pool_->RunTime(done.lane));
      Throttled("late", "jobs that could not end within " + std::to_string(limits_.answer_ms) +
                            " ms of their request (they take " + std::to_string(ms.count()) +
                            " ms lately) answered 503 unrun");
      PauseThenReply(c, Busy());
      continue;
    }
    if (done.dropped) {
      RefuseBusy(c, done.lane);
      continue;
    }
    StartReply(c, std::move(done.reply));
    WriteReply(c);
    RemoveIfDone(c.id);
  }
}

void Loop::AcceptAll() {
  ++accept_turn_;
  while (RoomToAccept()) {
    std::string peer;
    const int fd = listener_.Accept(&peer);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        Throttled("files", std::string("cannot accept: ") + std::strerror(errno));
        PauseAccepting();
      }
      return;
    }
    // Only once someone is really waiting for a slot is one taken from a slow head.
    if (connections_.size() >= limits_.max_connections && !MakeRoom()) {
      RefuseNewcomer(fd, peer);
      continue;
    }
    Admit(fd, peer);
  }
}

// Whether a newcomer can have a slot, if need be one of a slow head's; when not, the listener
// rests until a connection ends.
bool Loop::RoomToAccept() {
  if (connections_.size() < limits_.max_connections) return true;
  // A slot can be made from a slow head, or a newcomer refused beyond the slots, within the
  // descriptors the server keeps spare.
  if (!reading_.empty() &&
      (connections_.at(*reading_.begin()).accept_turn != accept_turn_ ||
       connections_.size() < limits_.max_connections + kNewcomersRefused)) {
    return true;
  }
  Throttled("slots taken", "all " + std::to_string(limits_.max_connections) +
                               " connection slots taken by requests being answered: new"
                               " connections wait in the listen queue");
  ArmListener(false);
  return false;
}

// Closes the oldest connection still sending its head, to make room for a newcomer; false,
// closing nothing, when that one was accepted in this same turn: it has had no chance to send
// its request, and closing it would only trade one newcomer for the next.
bool Loop::MakeRoom() {
  Connection& oldest = connections_.at(*reading_.begin());
  if (oldest.accept_turn == accept_turn_) return false;
  Throttled("slots short", "all " + std::to_string(limits_.max_connections) +
                               " connection slots taken: closing the oldest connections still"
                               " sending their request");
  SetPhase(oldest, Phase::Done);
  RemoveIfDone(oldest.id);
  return true;
}

Connection& Loop::Add(int fd, const std::string& peer) {
  const uint64_t id = next_id_++;
  Connection& c = connections_[id];
  c.fd = fd;
  c.id = id;
  c.peer = peer;
  c.accept_turn = accept_turn_;
  c.events = EventsOf(Phase::Reading);
  events_.Add(fd, id, c.events);
  reading_.insert(id);
  return c;
}

// Gives a connection just accepted its slot and the deadline of its head, or its refusal when
// its address has all the connections it may have.
void Loop::Admit(int fd, const std::string& peer) {
  Connection& c = Add(fd, peer);
  // A trusted proxy's connection is counted under its client once the head names it.
  std::string refusal = TrustedProxy(c.peer) ? std::string() : CountUnder(c, c.peer);
  if (refusal.empty()) return SetDeadline(c, After(limits_.head_ms));
  RefuseOverLimit(c, std::move(refusal));
}

// A newcomer with every slot taken by requests being answered and by connections accepted with
// it: told the server is busy, as a full queue tells it, rather than closed unanswered. It holds
// no slot of its own, only a refusal's (see kMaxRefusing).
void Loop::RefuseNewcomer(int fd, const std::string& peer) {
  Throttled("slots full", "all " + std::to_string(limits_.max_connections) +
                              " connection slots taken by connections just accepted or being"
                              " answered: newcomers refused with 503");
  RefuseOverLimit(Add(fd, peer), Busy());
}

// Its request is read first, so that the refusal is not cut by a reset, and the refusal goes
// out at the end of the pause.
void Loop::RefuseOverLimit(Connection& c, std::string refusal) {
  if (refusing_ >= kMaxRefusing) {
    // No room to read its request first: the refusal goes out at once, and may be cut by a
    // reset if the request arrives after the close.
    send(c.fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
    SetPhase(c, Phase::Done);
    return RemoveIfDone(c.id);
  }
  c.reply = std::move(refusal);
  SetPhase(c, Phase::Refusing);
  SetDeadline(c, After(kRefusalPauseMs));
}

void Loop::ArmListener(bool on) {
  if (on == listener_armed_ || (on && !accepting_)) return;
  listener_armed_ = on;
  events_.Change(listener_.fd(), kListenerKey, on ? static_cast<uint32_t>(EPOLLIN) : 0u);
}

// The clients meanwhile wait in the listen queue, as when every slot is taken.
void Loop::PauseAccepting() {
  accept_resumes_ = After(kAcceptPauseMs);
  ArmListener(false);
}

void Loop::ResumeAcceptingWhenDue(Clock::time_point now) {
  if (now < accept_resumes_) return;
  accept_resumes_ = Clock::time_point::max();
  ArmListener(true);
}

void Loop::StopAccepting() {
  accepting_ = false;
  // Clients already in the listen queue have sent their requests: they are served too.
  AcceptAll();
  // Off the set for good: a listener that no longer listens reports a hang-up forever.
  events_.Remove(listener_.fd());
  listener_armed_ = false;
  // Whoever connects from now on is refused by the system at once rather than left waiting.
  shutdown(listener_.fd(), SHUT_RD);
  log_("stopping: no new connections; answering the " + std::to_string(connections_.size()) +
       " open for at most " + std::to_string(limits_.finish_ms / 1000) + " s");
}

void Loop::Close(Connection& c) {
  close(c.fd);  // which also takes it off the epoll set
  reading_.erase(c.id);
  deadlines_.Forget(c);
  Uncount(c);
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
