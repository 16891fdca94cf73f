// The threads that run the score server's slow work: hashing passwords, and the database. A
// hash costs about a tenth of a second of CPU by design, so it must never run on the thread that
// serves every other client: the serve loop hands such work here and goes on. Work that needs no
// hash (a remembered player's upload) has a lane of its own, with its own queue and thread, so it
// never waits behind hashes nor is refused because their queue is full.
//
// Each lane's queue is bounded, so a flood of logins is refused at once instead of piling up
// replies that would arrive after the client gave up. Its order is fair across networks first,
// then across the addresses of a network: cheap addresses come as whole networks (see
// client_network.h), so a flood that rotates over many addresses of a few networks stands as
// those few networks, and a player's login comes before their backlogs. Jobs of addresses or
// networks whose checks failed lately stand behind all the others, and as soon as one ticket
// says a network or an address fails, all of its jobs waiting do (a full queue also asks which
// networks fail now, see SetFailingNetworks). Names whose checks failed
// lately only give way to the others in the same turn: a flood may guess a player's name, and
// must not push the player behind itself that way. No order helps against a flood spread over
// as many networks as the players', standing as well as theirs: then the hashing capacity is
// shared among all.
#pragma once

#include <array>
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
  // Hashing: jobs that may hash a password. Database: jobs that only read and write the store.
  enum class Lane { Hashing, Database };
  // How a job waits: the client's address (its network is found from it), how the client
  // stands lately, and its lane.
  struct Ticket {
    std::string address;
    // Checks from the address failed or went over its pace lately.
    bool address_failing = false;
    // So did many from the addresses of its network.
    bool network_failing = false;
    // Checks of the name the job checks failed lately, wherever they came from.
    bool name_failing = false;
    Lane lane = Lane::Hashing;
  };
  struct Done {
    uint64_t id;
    std::string reply;
    // Dropped from the queue unrun to make room for another job: the client is told the server
    // is busy.
    bool dropped = false;
  };

  // workers hashing threads (at least 1) and room for queue_limit jobs waiting beside those
  // running, and one database thread with room for as many. The threads start only when the
  // pool's wake descriptor could be made (see ok()).
  WorkerPool(size_t workers, size_t queue_limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job under id in the ticket's lane; false when that lane's queue is full (the job is
  // dropped). Jobs are taken in turns: among the networks with jobs waiting, the one served
  // longest ago goes first (one none of whose jobs has been taken yet, before all that have),
  // within it the address served longest ago, and of jobs whose turns tie, those of names that
  // did not fail; failing addresses and networks stand behind all (see the top of this file).
  // When the queue is full a job whose network stands better than the worst one there (not
  // failing, then fewer jobs waiting, then its name not failing) takes the place of the last job
  // queued by that network's worst address, which comes back from TakeDone as dropped; within
  // one network, an address that stands better displaces another address of it the same way. A
  // player's job therefore never waits behind, nor is refused for, the backlogs of networks
  // whose checks keep failing; and with more than one worker, a quarter of them (at least one)
  // never runs a job of a failing address or network, so a player's job need not even wait for
  // a running hash to end, even when the flood guesses the player's name.
  bool TrySubmit(uint64_t id, const Ticket& ticket, Job job);
  // Asked, when a queue is full, whether a network with jobs waiting fails now (network as
  // client_network.h writes it): jobs queued before their network was known to fail, whose
  // tickets knew less, then stand behind as they should. Called with the pool's lock held, so it
  // must not call the pool. Set before the first job.
  void SetFailingNetworks(std::function<bool(const std::string& network)> failing) {
    failing_networks_ = std::move(failing);
  }
  // Drops id's job when it still waits (its client has gone); a running job finishes.
  void Cancel(uint64_t id);
  // The replies finished since the last call, in the order they finished.
  std::vector<Done> TakeDone();
  // Readable while finished replies wait: the serve loop polls it beside its sockets.
  int wake_fd() const { return wake_fd_; }
  // The hashing queue's room (the database lane's is the same).
  size_t queue_limit() const { return hashing_.limit; }
  // False when the wake descriptor could not be made: then no job is ever answered, so the
  // server must not start.
  bool ok() const { return wake_fd_ >= 0; }

 private:
  struct Queued {
    uint64_t id;
    std::string network;
    std::string address;
    // As its ticket said; its network or address may have been marked failing since.
    bool failing;
    bool name_failing;
    // When it was queued.
    uint64_t order;
    Job job;
  };
  // What a lane knows of a network or an address while it has jobs waiting.
  struct Waiting {
    size_t count = 0;
    size_t failing = 0;
    size_t name_failing = 0;
    // A ticket of its jobs said it fails: all of them do from then on.
    bool marked_failing = false;
    // When its latest job came: of two that stand as badly, the later gives way.
    uint64_t last_order = 0;
    // When a worker last took one of its jobs; 0 when none has been taken since they began
    // waiting.
    uint64_t served = 0;
    bool Failing() const { return marked_failing || failing != 0; }
  };
  struct Network {
    Waiting waiting;
    std::unordered_map<std::string, Waiting> addresses;
  };
  struct LaneQueue {
    explicit LaneQueue(size_t room) : limit(room) {}
    const size_t limit;
    // Short (a few jobs per worker), so a scan for the next job costs less than keeping an order.
    std::vector<Queued> jobs;
    std::unordered_map<std::string, Network> networks;
    uint64_t served = 0;
    uint64_t order = 0;
    // Jobs of failing addresses or networks running now, and how many may run at once.
    size_t failing_running = 0;
    size_t failing_limit = 1;
    std::condition_variable wanted;
  };
  // Whether q fails now: by its ticket, or by a later one of its network or address.
  static bool Failing(const LaneQueue& lane, const Queued& q);
  // The index of the job to run next (the lane's queue is not empty).
  static size_t Next(const LaneQueue& lane);
  // Whether a worker of lane may take a job now.
  static bool Runnable(const LaneQueue& lane);
  // Makes room for newcomer by dropping the last job of the address that stands worst, when
  // newcomer stands better; false when it does not.
  bool Displace(LaneQueue& lane, const Queued& newcomer);
  // Marks the jobs waiting of ticket's network and address failing when the ticket says they
  // fail.
  static void Mark(LaneQueue& lane, const std::string& network, const std::string& address,
                   const Ticket& ticket);
  static void Remove(LaneQueue& lane, size_t index);
  LaneQueue& LaneOf(Lane lane) { return lane == Lane::Database ? database_ : hashing_; }
  void Signal();
  void Work(LaneQueue& lane, bool niced);

  std::function<bool(const std::string& network)> failing_networks_;
  std::mutex mutex_;
  LaneQueue hashing_;
  LaneQueue database_;
  std::vector<Done> done_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::vector<std::thread> threads_;
};

}  // namespace ku_score_server
