// The worker threads and the eventfd that wakes the serve loop when a reply is ready.
#include "worker_pool.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ku_score_server {

namespace {

// How much lower the workers' CPU priority is than the serve loop's.
constexpr int kWorkerNice = 10;

}  // namespace

WorkerPool::WorkerPool(size_t workers, size_t queue_limit) : queue_limit_(queue_limit) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  for (size_t i = 0; i < std::max<size_t>(workers, 1); ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Their clients are being disconnected: only the hashes already running are finished.
    queue_.clear();
  }
  wanted_.notify_all();
  for (std::thread& t : threads_) t.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool WorkerPool::TrySubmit(uint64_t id, const Ticket&, Job job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= queue_limit_) return false;
    queue_.emplace_back(id, std::move(job));
  }
  wanted_.notify_one();
  return true;
}

void WorkerPool::Cancel(uint64_t id) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(queue_, [id](const std::pair<uint64_t, Job>& queued) { return queued.first == id; });
}

std::vector<WorkerPool::Done> WorkerPool::TakeDone() {
  uint64_t count = 0;
  if (read(wake_fd_, &count, sizeof count) < 0) count = 0;  // nothing signalled: fine
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(done_, {});
}

void WorkerPool::Work() {
  // With every core hashing, the serve loop must still get a core the moment a client needs
  // it: the workers yield to it (and to everything else on the machine) by running niced.
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice_now = getpriority(PRIO_PROCESS, self);
  if (errno == 0) setpriority(PRIO_PROCESS, self, std::min(nice_now + kWorkerNice, 19));
  for (;;) {
    std::pair<uint64_t, Job> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wanted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string reply = next.second();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({next.first, std::move(reply)});
    }
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) {
      // The counter cannot overflow in practice; the loop also polls on a timer.
    }
  }
}

}  // namespace ku_score_server
