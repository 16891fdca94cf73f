// The threads that hash passwords for the score server. A hash costs about a tenth of a second of
// CPU by design, so it must never run on the thread that serves every other client: the serve
// loop hands such work here and goes on. The queue is bounded, so a flood of logins is refused
// at once instead of piling up replies that would arrive after the client gave up. The queue is
// fair across addresses: many addresses flooding it cannot keep a player's login waiting behind
// their backlogs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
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
  // The threads start only when the pool's wake descriptor could be made (see ok()).
  WorkerPool(size_t workers, size_t queue_limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job under id; false when the queue is full (the job is dropped). Jobs are taken in
  // turns across addresses: an address's first waiting job stands before every other address's
  // second, and jobs of addresses whose checks failed lately stand behind all the others. When
  // the queue is full a job from an address that stands better than the worst one there (fewer
  // recent failures, then fewer jobs waiting) takes the place of that address's last-queued job,
  // which comes back from TakeDone as dropped. A player's job therefore never waits behind, nor
  // is refused for, jobs of addresses whose checks keep failing; and with more than one worker,
  // a quarter of them (at least one) never runs such jobs, so a player's job need not even wait
  // for a running hash to end.
  bool TrySubmit(uint64_t id, const Ticket& ticket, Job job);
  // Drops id's job when it still waits (its client has gone); a running job finishes.
  void Cancel(uint64_t id);
  // The replies finished since the last call, in the order they finished.
  std::vector<Done> TakeDone();
  // Readable while finished replies wait: the serve loop polls it beside its sockets.
  int wake_fd() const { return wake_fd_; }
  size_t queue_limit() const { return queue_limit_; }
  // False when the wake descriptor could not be made: then no job is ever answered, so the
  // server must not start.
  bool ok() const { return wake_fd_ >= 0; }

 private:
  struct Queued {
    uint64_t id;
    std::string address;
    bool failing;
    // The address's turn: its first waiting job takes the current turn, each further one the
    // next, so a backlog spreads over later turns.
    uint64_t turn;
    uint64_t order;
    Job job;
  };
  struct Address {
    size_t waiting = 0;
    uint64_t last_turn = 0;
    // When its latest job came: of two addresses that stand as badly, the later one gives way.
    uint64_t last_order = 0;
    bool failing = false;
  };
  // Whether a stands before b in the queue.
  static bool Before(const Queued& a, const Queued& b);
  // The index of the job to run next (the queue is not empty).
  size_t Next() const;
  // Whether a worker may take a job now.
  bool Runnable() const;
  // Makes room for a job of ticket's address by dropping the worst address's last job, when
  // that address stands worse; false when it does not.
  bool Displace(const Ticket& ticket);
  void Remove(size_t index);
  void Signal();
  void Work();

  const size_t queue_limit_;
  std::mutex mutex_;
  std::condition_variable wanted_;
  // Short (a few jobs per worker), so a scan for the next job costs less than keeping an order.
  std::vector<Queued> queue_;
  std::unordered_map<std::string, Address> addresses_;
  uint64_t turn_ = 0;
  uint64_t order_ = 0;
  // Jobs of failing addresses running now, and how many may run at once.
  size_t failing_running_ = 0;
  size_t failing_limit_ = 1;
  std::vector<Done> done_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::vector<std::thread> threads_;
};

}  // namespace ku_score_server
