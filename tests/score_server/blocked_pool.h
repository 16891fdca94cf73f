// A worker pool of one hashing worker held by a job of its own until Release(), so that a test
// can queue jobs behind it and see in which order they run once it is let go.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "worker_pool.h"

namespace ku_score_server::test {

// Every Done of pool until count of them have come, as the serve loop reads them (at most 10 s
// of waiting for each).
inline std::vector<WorkerPool::Done> Collect(WorkerPool& pool, size_t count) {
  std::vector<WorkerPool::Done> all;
  while (all.size() < count) {
    pollfd p{pool.wake_fd(), POLLIN, 0};
    if (poll(&p, 1, 10'000) <= 0) break;
    for (WorkerPool::Done& d : pool.TakeDone()) all.push_back(std::move(d));
  }
  return all;
}

class BlockedPoolTest : public ::testing::Test {
 protected:
  // The pool goes before what its jobs write into: a job still queued may run once the holding
  // job is let go.
  ~BlockedPoolTest() override {
    if (!released_) Release();
    pool_.reset();
  }
  // The pool, its one worker running the holding job from an address of its own.
  void Start(size_t queue_limit) {
    pool_ = std::make_unique<WorkerPool>(1, queue_limit);
    ASSERT_TRUE(pool_->ok());
    std::shared_future<void> released = release_.get_future().share();
    std::promise<void> running;
    std::future<void> started = running.get_future();
    ASSERT_TRUE(pool_->TrySubmit(0, {"192.0.2.250"}, [released, &running] {
      running.set_value();
      released.wait();
      return std::string("blocker");
    }));
    started.wait();
  }
  // Queues a job that notes its name when it runs.
  bool Submit(uint64_t id, const WorkerPool::Ticket& ticket, const std::string& name) {
    return pool_->TrySubmit(id, ticket, [this, name] {
      const std::lock_guard<std::mutex> lock(mutex_);
      ran_.push_back(name);
      return name;
    });
  }
  void Release() {
    released_ = true;
    release_.set_value();
  }
  std::vector<std::string> Ran() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ran_;
  }

  std::unique_ptr<WorkerPool> pool_;
  std::promise<void> release_;
  bool released_ = false;
  std::mutex mutex_;
  std::vector<std::string> ran_;
};

}  // namespace ku_score_server::test
