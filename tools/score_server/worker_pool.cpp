// The worker threads, the fair order of their queue, and the eventfd that wakes the serve loop
// when a reply is ready.
#include "worker_pool.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace ku_score_server {

namespace {

// How much lower the workers' CPU priority is than the serve loop's.
constexpr int kWorkerNice = 10;

}  // namespace

WorkerPool::WorkerPool(size_t workers, size_t queue_limit) : queue_limit_(queue_limit) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return;
  const size_t count = std::max<size_t>(workers, 1);
  failing_limit_ = std::max<size_t>(1, count - std::max<size_t>(1, count / 4));
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Their clients are being disconnected: only the hashes already running are finished.
    queue_.clear();
    addresses_.clear();
  }
  wanted_.notify_all();
  for (std::thread& t : threads_) t.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool WorkerPool::Before(const Queued& a, const Queued& b) {
  return std::tie(a.failing, a.turn, a.order) < std::tie(b.failing, b.turn, b.order);
}

size_t WorkerPool::Next() const {
  size_t best = 0;
  for (size_t i = 1; i < queue_.size(); ++i) {
    if (Before(queue_[i], queue_[best])) best = i;
  }
  return best;
}

bool WorkerPool::Runnable() const {
  // Failing jobs come last in the order, so the next one is failing only when all are.
  return !queue_.empty() && (!queue_[Next()].failing || failing_running_ < failing_limit_);
}

void WorkerPool::Remove(size_t index) {
  const auto it = addresses_.find(queue_[index].address);
  if (it != addresses_.end() && --it->second.waiting == 0) addresses_.erase(it);
  queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool WorkerPool::Displace(const Ticket& ticket) {
  const auto own = addresses_.find(ticket.address);
  const size_t own_waiting = own == addresses_.end() ? 0 : own->second.waiting;
  const auto standing = [](const Address& a) {
    return std::make_tuple(a.failing, a.waiting, a.last_order);
  };
  // The address that stands worst: failing lately, then the most jobs waiting, then the latest.
  const std::string* worst_name = nullptr;
  const Address* worst = nullptr;
  for (const auto& [name, a] : addresses_) {
    if (worst == nullptr || standing(*worst) < standing(a)) {
      worst = &a;
      worst_name = &name;
    }
  }
  const auto newcomer = std::make_pair(ticket.recent_failures > 0, own_waiting + 1);
  if (worst == nullptr || !(newcomer < std::make_pair(worst->failing, worst->waiting))) return false;
  // Trading one of its own jobs for another gains the address nothing.
  if (*worst_name == ticket.address) return false;
  size_t last = queue_.size();
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].address != *worst_name) continue;
    if (last == queue_.size() || queue_[last].order < queue_[i].order) last = i;
  }
  done_.push_back({queue_[last].id, std::string(), true});
  Remove(last);
  return true;
}

bool WorkerPool::TrySubmit(uint64_t id, const Ticket& ticket, Job job) {
  bool dropped_one = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= queue_limit_) {
      if (!Displace(ticket)) return false;
      dropped_one = true;
    }
    Address& a = addresses_[ticket.address];
    const uint64_t turn = a.waiting == 0 ? turn_ : std::max(turn_, a.last_turn + 1);
    a.last_turn = turn;
    a.last_order = order_;
    ++a.waiting;
    // An address counts as failing while any of its waiting jobs came with failures.
    a.failing = a.failing || ticket.recent_failures > 0;
    const bool failing = ticket.recent_failures > 0;
    queue_.push_back({id, ticket.address, failing, turn, order_++, std::move(job)});
  }
  wanted_.notify_one();
  if (dropped_one) Signal();
  return true;
}

void WorkerPool::Cancel(uint64_t id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].id == id) return Remove(i);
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

void WorkerPool::Work() {
  // With every core hashing, the serve loop must still get a core the moment a client needs
  // it: the workers yield to it (and to everything else on the machine) by running niced.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice_now + kWorkerNice, 19));
  for (;;) {
    uint64_t id = 0;
    Job job;
    bool failing = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wanted_.wait(lock, [this] { return stopping_ || Runnable(); });
      if (stopping_) return;
      const size_t next = Next();
      id = queue_[next].id;
      job = std::move(queue_[next].job);
      failing = queue_[next].failing;
      if (failing) ++failing_running_;
      turn_ = std::max(turn_, queue_[next].turn);
      Remove(next);
    }
    std::string reply = job();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({id, std::move(reply)});
      if (failing) --failing_running_;
    }
    // A worker held back from a failing job may take it now.
    if (failing) wanted_.notify_all();
    Signal();
  }
}

}  // namespace ku_score_server
