// The worker threads, the fair order of their lanes' queues, and the eventfd that wakes the serve
// loop when a reply is ready.
#include "worker_pool.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "client_network.h"

namespace ku_score_server {

namespace {

// How much lower the hashing workers' CPU priority is than the serve loop's.
constexpr int kWorkerNice = 10;

}  // namespace

WorkerPool::WorkerPool(size_t workers, size_t queue_limit)
    : hashing_(queue_limit), database_(queue_limit) {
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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Their clients are being disconnected: only the jobs already running are finished.
    for (LaneQueue* lane : {&hashing_, &database_}) {
      lane->jobs.clear();
      lane->networks.clear();
    }
  }
  hashing_.wanted.notify_all();
  database_.wanted.notify_all();
  for (std::thread& t : threads_) t.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool WorkerPool::Failing(const LaneQueue& lane, const Queued& q) {
  const Network& n = lane.networks.at(q.network);
  return q.failing || n.waiting.marked_failing || n.addresses.at(q.address).marked_failing;
}

size_t WorkerPool::Next(const LaneQueue& lane) {
  const auto turn = [&lane](const Queued& q) {
    const Network& n = lane.networks.at(q.network);
    return std::make_tuple(Failing(lane, q), n.waiting.served, n.addresses.at(q.address).served,
                           q.name_failing, q.order);
  };
  size_t best = 0;
  auto best_turn = turn(lane.jobs[0]);
  for (size_t i = 1; i < lane.jobs.size(); ++i) {
    const auto t = turn(lane.jobs[i]);
    if (t < best_turn) {
      best = i;
      best_turn = t;
    }
  }
  return best;
}

bool WorkerPool::Runnable(const LaneQueue& lane) {
  // Failing jobs come last in the order, so the next one is failing only when all are.
  return !lane.jobs.empty() &&
         (lane.failing_running < lane.failing_limit || !Failing(lane, lane.jobs[Next(lane)]));
}

void WorkerPool::Remove(LaneQueue& lane, size_t index) {
  const Queued& q = lane.jobs[index];
  const auto forget = [&q](Waiting& w) {
    w.failing -= q.failing ? 1 : 0;
    w.name_failing -= q.name_failing ? 1 : 0;
    return --w.count == 0;
  };
  const auto network = lane.networks.find(q.network);
  if (network != lane.networks.end()) {
    auto& addresses = network->second.addresses;
    const auto address = addresses.find(q.address);
    if (address != addresses.end() && forget(address->second)) addresses.erase(address);
    if (forget(network->second.waiting)) lane.networks.erase(network);
  }
  lane.jobs.erase(lane.jobs.begin() + static_cast<std::ptrdiff_t>(index));
}

bool WorkerPool::Displace(LaneQueue& lane, const Queued& newcomer) {
  // Failing lately, then the most jobs waiting, then names failing, then the latest to queue.
  const auto standing = [](const Waiting& w) {
    return std::make_tuple(w.Failing(), w.count, w.name_failing != 0, w.last_order);
  };
  // How newcomer would stand beside w, which has own (its network or address, or none) waiting.
  const auto stands_better = [&newcomer](const Waiting* own, const Waiting& w) {
    const bool failing = newcomer.failing || (own != nullptr && own->marked_failing);
    const size_t count = (own == nullptr ? 0 : own->count) + 1;
    return std::make_tuple(failing, count, newcomer.name_failing) <
           std::make_tuple(w.Failing(), w.count, w.name_failing != 0);
  };
  auto worst_network = lane.networks.end();
  for (auto it = lane.networks.begin(); it != lane.networks.end(); ++it) {
    Waiting& w = it->second.waiting;
    if (!w.marked_failing && failing_networks_) w.marked_failing = failing_networks_(it->first);
    if (worst_network == lane.networks.end() ||
        standing(worst_network->second.waiting) < standing(it->second.waiting)) {
      worst_network = it;
    }
  }
  if (worst_network == lane.networks.end()) return false;
  const Network& victim = worst_network->second;
  auto worst_address = victim.addresses.end();
  for (auto it = victim.addresses.begin(); it != victim.addresses.end(); ++it) {
    if (worst_address == victim.addresses.end() ||
        standing(worst_address->second) < standing(it->second)) {
      worst_address = it;
    }
  }
  if (worst_network->first != newcomer.network) {
    const auto own = lane.networks.find(newcomer.network);
    const Waiting* own_waiting = own == lane.networks.end() ? nullptr : &own->second.waiting;
    if (!stands_better(own_waiting, victim.waiting)) return false;
  } else {
    // The worst network is the newcomer's own: its addresses are weighed against each other,
    // and trading one of its own jobs for another gains an address nothing.
    if (worst_address->first == newcomer.address) return false;
    const auto own = victim.addresses.find(newcomer.address);
    const Waiting* own_waiting = own == victim.addresses.end() ? nullptr : &own->second;
    if (!stands_better(own_waiting, worst_address->second)) return false;
  }
  size_t last = lane.jobs.size();
  for (size_t i = 0; i < lane.jobs.size(); ++i) {
    const Queued& q = lane.jobs[i];
    if (q.network != worst_network->first || q.address != worst_address->first) continue;
    if (last == lane.jobs.size() || lane.jobs[last].order < q.order) last = i;
  }
  done_.push_back({lane.jobs[last].id, std::string(), true});
  Remove(lane, last);
  return true;
}

void WorkerPool::Mark(LaneQueue& lane, const std::string& network, const std::string& address,
                      const Ticket& ticket) {
  const auto n = lane.networks.find(network);
  if (n == lane.networks.end()) return;
  n->second.waiting.marked_failing = n->second.waiting.marked_failing || ticket.network_failing;
  const auto a = n->second.addresses.find(address);
  if (a != n->second.addresses.end()) {
    a->second.marked_failing = a->second.marked_failing || ticket.address_failing;
  }
}

bool WorkerPool::TrySubmit(uint64_t id, const Ticket& ticket, Job job) {
  LaneQueue& lane = LaneOf(ticket.lane);
  bool dropped_one = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    Queued queued{id,
                  NetworkOf(ticket.address),
                  ticket.address,
                  ticket.address_failing || ticket.network_failing,
                  ticket.name_failing,
                  ++lane.order,
                  std::move(job)};
    // What this ticket knows holds for the jobs queued before it, which knew less, even when it
    // finds no room: otherwise jobs queued before their network was known to fail would keep
    // the queue from players while the flood's later tickets, all refused, told nobody.
    Mark(lane, queued.network, queued.address, ticket);
    if (lane.jobs.size() >= lane.limit) {
      if (!Displace(lane, queued)) return false;
      dropped_one = true;
    }
    Network& network = lane.networks[queued.network];
    Waiting& address = network.addresses[queued.address];
    for (Waiting* w : {&network.waiting, &address}) {
      ++w->count;
      w->failing += queued.failing ? 1 : 0;
      w->name_failing += queued.name_failing ? 1 : 0;
      w->last_order = queued.order;
    }
    Mark(lane, queued.network, queued.address, ticket);
    lane.jobs.push_back(std::move(queued));
  }
  lane.wanted.notify_one();
  if (dropped_one) Signal();
  return true;
}

void WorkerPool::Cancel(uint64_t id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (LaneQueue* lane : {&hashing_, &database_}) {
    for (size_t i = 0; i < lane->jobs.size(); ++i) {
      if (lane->jobs[i].id == id) return Remove(*lane, i);
    }
  }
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
      lane.wanted.wait(lock, [this, &lane] { return stopping_ || Runnable(lane); });
      if (stopping_) return;
      const size_t next = Next(lane);
      Queued& q = lane.jobs[next];
      id = q.id;
      job = std::move(q.job);
      failing = Failing(lane, q);
      if (failing) ++lane.failing_running;
      // Its network and address go to the back of the turns; Remove forgets them when this was
      // their last job waiting.
      Network& network = lane.networks.at(q.network);
      network.waiting.served = network.addresses.at(q.address).served = ++lane.served;
      Remove(lane, next);
    }
    std::string reply = job();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({id, std::move(reply)});
      if (failing) --lane.failing_running;
    }
    // A worker held back from a failing job may take it now.
    if (failing) lane.wanted.notify_all();
    Signal();
  }
}

}  // namespace ku_score_server
