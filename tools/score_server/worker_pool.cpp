// The worker threads, the order of their lanes' queues, and the eventfd that wakes the serve
// loop when a reply is ready.
#include "worker_pool.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "client_network.h"

namespace ku_score_server {

namespace {

// How much lower the hashing workers' CPU priority is than the serve loop's.
constexpr int kWorkerNice = 10;

}  // namespace

WorkerPool::WorkerPool(size_t workers, size_t queue_limit)
    : hashing_(Lane::Hashing, queue_limit),
      database_(Lane::Database, queue_limit),
      ties_(std::random_device()()) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return;
  const size_t count = std::max<size_t>(workers, 1);
  hashing_.failing_limit = std::max<size_t>(1, count - std::max<size_t>(1, count / 4));
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(hashing_, true); });
  // Its work is short and never hashes: it need not make way for the serve loop, and must not
  // wait behind the hashing workers for a core either.
  threads_.emplace_back([this] { Work(database_, false); });
}

WorkerPool::~WorkerPool() {
  std::vector<Queued> unrun;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Their clients are being disconnected: only the jobs already running are finished.
    for (LaneQueue* lane : {&hashing_, &database_}) {
      for (Queued& q : lane->jobs) unrun.push_back(std::move(q));
      lane->jobs.clear();
      for (auto& level : lane->groups) level.clear();
    }
  }
  unrun.clear();
  hashing_.wanted.notify_all();
  database_.wanted.notify_all();
  for (std::thread& t : threads_) t.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

std::string WorkerPool::FullLine(Lane lane) const {
  const std::string waiting = " queue full (" + std::to_string(hashing_.limit) + " waiting): ";
  if (lane == Lane::Database) {
    return "database" + waiting + "uploads of remembered players refused with 503 for now";
  }
  return "hashing" + waiting + "logins and uploads refused with 503 for now";
}

WorkerPool::Standing WorkerPool::StandingOf(const LaneQueue& lane, const Queued& q,
                                            const Queued* instead_of) {
  Standing s;
  s.returning = q.returning;
  s.failing = q.failing;
  s.name_failing = q.name_failing;
  s.order = q.order;
  for (size_t level = 0; level < kLevels; ++level) {
    const auto& groups = lane.groups[level];
    const auto g = groups.find(q.groups[level]);
    if (g != groups.end()) {
      s.failing = s.failing || g->second.marked_failing;
      s.served[level] = g->second.served;
      s.waiting[level] = g->second.count;
    }
    if (instead_of != nullptr && instead_of->groups[level] != q.groups[level]) ++s.waiting[level];
  }
  return s;
}

size_t WorkerPool::Next(const LaneQueue& lane) {
  const bool may_take_failing = lane.failing_running < lane.failing_limit;
  size_t best = kNone;
  Standing best_standing;
  for (size_t i = 0; i < lane.jobs.size(); ++i) {
    const Standing s = StandingOf(lane, lane.jobs[i]);
    if (s.failing && !may_take_failing) continue;
    if (best == kNone || s.Turn() < best_standing.Turn()) {
      best = i;
      best_standing = s;
    }
  }
  return best;
}

WorkerPool::Job WorkerPool::Remove(LaneQueue& lane, size_t index) {
  Queued& q = lane.jobs[index];
  for (size_t level = 0; level < kLevels; ++level) {
    auto& groups = lane.groups[level];
    const auto g = groups.find(q.groups[level]);
    if (g != groups.end() && --g->second.count == 0) groups.erase(g);
  }
  Job job = std::move(q.job);
  lane.jobs.erase(lane.jobs.begin() + static_cast<std::ptrdiff_t>(index));
  return job;
}

bool WorkerPool::Displace(LaneQueue& lane, const Queued& newcomer, Job* dropped) {
  if (failing_networks_) {
    for (const Level level : {kSite, kNetwork}) {
      for (auto& [name, group] : lane.groups[level]) {
        if (!group.marked_failing) group.marked_failing = failing_networks_(name);
      }
    }
  }
  // The worst of the jobs that may give way: a returning newcomer takes the place of one that
  // is not returning, or of none.
  std::vector<Standing> standings;
  standings.reserve(lane.jobs.size());
  bool any = false;
  Standing worst;
  for (const Queued& q : lane.jobs) {
    standings.push_back(StandingOf(lane, q));
    if (newcomer.returning && q.returning) continue;
    if (!any || worst.Crowd() < standings.back().Crowd()) worst = standings.back();
    any = true;
  }
  if (!any) return newcomer.returning;
  std::vector<size_t> beaten, tied;
  for (size_t i = 0; i < lane.jobs.size(); ++i) {
    const Queued& q = lane.jobs[i];
    if (standings[i].Crowd() != worst.Crowd() || (newcomer.returning && q.returning)) continue;
    // Trading one of an address's jobs for another of its own gains it nothing.
    if (q.groups[kAddress] == newcomer.groups[kAddress]) continue;
    const auto would = StandingOf(lane, newcomer, &q).Crowd();
    if (would < worst.Crowd()) beaten.push_back(i);
    if (would == worst.Crowd()) tied.push_back(i);
  }
  size_t victim = kNone;
  if (!beaten.empty()) {
    victim = *std::max_element(beaten.begin(), beaten.end(), [&](size_t a, size_t b) {
      return lane.jobs[a].order < lane.jobs[b].order;
    });
  } else if (!tied.empty()) {
    // The newcomer is one of the equals: it is turned away as often as each of them.
    const size_t pick = std::uniform_int_distribution<size_t>(0, tied.size())(ties_);
    if (pick < tied.size()) victim = tied[pick];
  }
  if (victim == kNone) return false;
  done_.push_back({lane.jobs[victim].id, std::string(), true, lane.lane});
  *dropped = Remove(lane, victim);
  return true;
}

void WorkerPool::Mark(LaneQueue& lane, const Groups& groups, const Ticket& ticket) {
  const auto mark = [&lane, &groups](Level level, bool failing) {
    if (!failing) return;
    const auto g = lane.groups[level].find(groups[level]);
    if (g != lane.groups[level].end()) g->second.marked_failing = true;
  };
  mark(kNetwork, ticket.network_failing);
  mark(kAddress, ticket.address_failing);
}

bool WorkerPool::TrySubmit(uint64_t id, const Ticket& ticket, Job job) {
  LaneQueue& lane = LaneOf(ticket.lane);
  // Destroyed only once the lock is let go, with whatever they hold.
  Queued queued;
  queued.id = id;
  queued.groups = {SiteOf(ticket.address), NetworkOf(ticket.address), ticket.address};
  queued.failing = ticket.address_failing || ticket.network_failing;
  queued.name_failing = ticket.name_failing;
  queued.returning = ticket.returning;
  queued.job = std::move(job);
  Job dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued.order = ++lane.order;
    // What this ticket knows holds for the jobs queued before it, which knew less, even when it
    // finds no room: otherwise jobs queued before their network was known to fail would keep
    // the queue from players while the flood's later tickets, all refused, told nobody.
    Mark(lane, queued.groups, ticket);
    if (lane.jobs.size() >= lane.limit && !Displace(lane, queued, &dropped)) return false;
    for (size_t level = 0; level < kLevels; ++level) ++lane.groups[level][queued.groups[level]].count;
    Mark(lane, queued.groups, ticket);
    lane.jobs.push_back(std::move(queued));
  }
  lane.wanted.notify_one();
  if (dropped) Signal();
  return true;
}

bool WorkerPool::Cancel(uint64_t id) {
  Job cancelled;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (LaneQueue* lane : {&hashing_, &database_}) {
    for (size_t i = 0; i < lane->jobs.size(); ++i) {
      if (lane->jobs[i].id == id) {
        cancelled = Remove(*lane, i);
        return true;
      }
    }
  }
  return false;
}

std::vector<WorkerPool::Done> WorkerPool::TakeDone() {
  uint64_t count = 0;
  if (read(wake_fd_, &count, sizeof count) < 0) count = 0;  // nothing signalled: fine
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(done_, {});
}

void WorkerPool::Signal() {
  const uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0) {
    // The only failure of a nonblocking eventfd write is a counter about to overflow, and such
    // a counter is readable already: the loop wakes all the same.
  }
}

void WorkerPool::Work(LaneQueue& lane, bool niced) {
  if (niced) {
    // With every core hashing, the serve loop must still get a core the moment a client needs
    // it: the hashing workers yield to it (and to everything else on the machine) by running
    // niced.
    const auto self = static_cast<id_t>(gettid());
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, self);
    if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice_now + kWorkerNice, 19));
  }
  for (;;) {
    uint64_t id = 0;
    Job job;
    bool failing = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      lane.wanted.wait(lock, [this, &lane] { return stopping_ || Next(lane) != kNone; });
      if (stopping_) return;
      const size_t next = Next(lane);
      const Queued& q = lane.jobs[next];
      id = q.id;
      failing = StandingOf(lane, q).failing;
      if (failing) ++lane.failing_running;
      // Its groups go to the back of the turns; Remove forgets them when this was their last
      // job waiting.
      const uint64_t served = ++lane.served;
      for (size_t level = 0; level < kLevels; ++level) {
        lane.groups[level].at(q.groups[level]).served = served;
      }
      job = Remove(lane, next);
    }
    std::string reply = job();
    job = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({id, std::move(reply), false, lane.lane});
      if (failing) --lane.failing_running;
    }
    // A worker held back from a failing job may take it now.
    if (failing) lane.wanted.notify_all();
    Signal();
  }
}

}  // namespace ku_score_server
