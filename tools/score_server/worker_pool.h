// The threads that hash passwords for the score server. A hash costs about a tenth of a second of
// CPU by design, so it must never run on the thread that serves every other client: the serve
// loop hands such work here and goes on. The queue is bounded, so a flood of logins is refused
// at once instead of piling up replies that would arrive after the client gave up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ku_score_server {

class WorkerPool {
 public:
  using Job = std::function<std::string()>;
  // How a job waits for a worker: the client's address, and how many of that address's recent
  // password checks failed.
  struct Ticket {
    std::string address;
    size_t recent_failures = 0;
  };
  struct Done {
    uint64_t id;
    std::string reply;
    // Dropped from the queue unrun to make room for another job: the client is told the server
    // is busy.
    bool dropped = false;
  };

  // workers threads (at least 1) and room for queue_limit jobs waiting beside those running.
  WorkerPool(size_t workers, size_t queue_limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job under id; false when the queue is full (the job is dropped).
  bool TrySubmit(uint64_t id, const Ticket& ticket, Job job);
  // Drops id's job when it still waits (its client has gone); a running job finishes.
  void Cancel(uint64_t id);
  // The replies finished since the last call, in the order they finished.
  std::vector<Done> TakeDone();
  // Readable while finished replies wait: the serve loop polls it beside its sockets.
  int wake_fd() const { return wake_fd_; }
  size_t queue_limit() const { return queue_limit_; }

 private:
  void Work();

  const size_t queue_limit_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<std::pair<uint64_t, Job>> queue_;
  std::vector<Done> done_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::vector<std::thread> threads_;
};

}  // namespace ku_score_server
