// The threads that run the score server's slow work: hashing passwords, and the database. A
// hash costs about a tenth of a second of CPU by design, so it must never run on the thread that
// serves every other client: the serve loop hands such work here and goes on. Work that needs no
// hash (a remembered player's upload) has a lane of its own, with its own queue and thread, so it
// never waits behind hashes nor is refused because their queue is full.
//
// Each lane's queue is bounded, so a flood of logins is refused at once instead of piling up
// replies that would arrive after the client gave up. How a job stands is one Standing, made in
// one place (StandingOf), and everything the pool decides reads it:
// - Returning players first: a name checked from one of the networks it logged in from before
//   (the score server knows them; a flood cannot have them). Such a job is never refused for a
//   full queue: it takes the place of one that is not returning, or waits beyond the limit.
// - Then jobs that do not fail before those that do. A job fails when its ticket said so, or
//   when a later ticket, or the score server asked when the queue is full, said its network or
//   address fails: then every job of it waiting does.
// - Then turns, fair across sites (an IPv6 /48; an IPv4 /24), then networks (an IPv6 /64; the
//   same /24), then the addresses of a network (see client_network.h): cheap addresses come as
//   whole networks, so a flood that rotates over many addresses, or over the 65,536 /64s of one
//   /48, stands as one client, and a player's first job comes before its backlog.
// - Names whose checks failed lately only give way to the others in the same turn: a flood may
//   guess a player's name, and must not push the player behind itself that way.
// No order helps a player the server does not remember against a flood spread over as many
// networks as the players', standing as well as theirs: then the hashing capacity left after
// the returning players is shared among all.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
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
    // So did checks from several addresses of its network (or of its IPv6 site).
    bool network_failing = false;
    // Checks of the name the job checks failed lately, wherever they came from (the score
    // server leaves it unset for a returning player: those failures are not its own).
    bool name_failing = false;
    Lane lane = Lane::Hashing;
    // The name is checked from one of the networks it logged in from before.
    bool returning = false;
  };
  struct Done {
    uint64_t id;
    std::string reply;
    // Dropped from the queue unrun to make room for another job: the client is told the server
    // is busy.
    bool dropped = false;
    // The lane it waited in.
    Lane lane = Lane::Hashing;
  };

  // workers hashing threads (at least 1) and room for queue_limit jobs waiting beside those
  // running, and one database thread with room for as many. The threads start only when the
  // pool's wake descriptor could be made (see ok()).
  WorkerPool(size_t workers, size_t queue_limit);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job under id in the ticket's lane; false when that lane's queue is full (the job is
  // dropped, after the pool's lock is let go). Jobs run in the order of the top of this file.
  // When the queue is full, the job that stands worst for its room (not returning, failing,
  // then the most jobs waiting of its site, its network, its address, then its name failing)
  // gives its place to a newcomer that would stand better in it, and comes back from TakeDone
  // as dropped: the latest queued of those that stand alike. Of a newcomer that would stand
  // just as well, one is dropped at random among it and those it ties with, so a newcomer is
  // not refused merely for coming last; a job of the newcomer's own address is never traded
  // for it. A returning job is never refused: with none but returning jobs to drop it waits
  // beyond the limit (its connection is one of those the serve loop bounds). With more than one
  // worker, a quarter of them (at least one) never runs a failing job, so a player's job need
  // not even wait for a running hash to end.
  bool TrySubmit(uint64_t id, const Ticket& ticket, Job job);
  // Asked, when a queue is full, whether a network or a site with jobs waiting fails now (as
  // client_network.h writes them): jobs queued before it was known to fail, whose tickets knew
  // less, then stand behind as they should. Called with the pool's lock held, so it must not
  // call the pool. Set before the first job.
  void SetFailingNetworks(std::function<bool(const std::string& network)> failing) {
    failing_networks_ = std::move(failing);
  }
  // Drops id's job when it still waits (its client has gone, or can no longer use the reply),
  // and says whether it did; a running job finishes.
  bool Cancel(uint64_t id);
  // The replies finished since the last call, in the order they finished.
  std::vector<Done> TakeDone();
  // Readable while finished replies wait: the serve loop polls it beside its sockets.
  int wake_fd() const { return wake_fd_; }
  // The hashing queue's room (the database lane's is the same).
  size_t queue_limit() const { return hashing_.limit; }
  // The operator's line for a lane whose queue turned a job away.
  std::string FullLine(Lane lane) const;
  // False when the wake descriptor could not be made: then no job is ever answered, so the
  // server must not start.
  bool ok() const { return wake_fd_ >= 0; }

 private:
  // The groups a job's client belongs to, widest first.
  enum Level { kSite, kNetwork, kAddress, kLevels };
  using Groups = std::array<std::string, kLevels>;
  struct Queued {
    uint64_t id = 0;
    Groups groups;
    // As its ticket said; its network or address may have been marked failing since.
    bool failing = false;
    bool name_failing = false;
    bool returning = false;
    // When it was queued.
    uint64_t order = 0;
    Job job;
  };
  // What a lane knows of a site, a network or an address while it has jobs waiting.
  struct Group {
    size_t count = 0;
    // A ticket of its jobs, or the score server, said it fails: all of them do from then on.
    bool marked_failing = false;
    // When a worker last took one of its jobs; 0 when none has been taken since they began
    // waiting.
    uint64_t served = 0;
  };
  // How a job stands: the only place where the pool's order is made.
  struct Standing {
    bool returning = false;
    bool failing = false;
    bool name_failing = false;
    std::array<uint64_t, kLevels> served{};
    std::array<size_t, kLevels> waiting{};
    uint64_t order = 0;
    // The job to run next has the least of these.
    auto Turn() const {
      return std::make_tuple(!returning, failing, served, name_failing, order);
    }
    // The job to drop for room has the greatest of these.
    auto Crowd() const { return std::make_tuple(!returning, failing, waiting, name_failing); }
  };
  struct LaneQueue {
    LaneQueue(Lane which, size_t room) : lane(which), limit(room) {}
    const Lane lane;
    const size_t limit;
    // Short (a few jobs per worker), so a scan for the next job costs less than keeping an order.
    std::vector<Queued> jobs;
    std::array<std::unordered_map<std::string, Group>, kLevels> groups;
    uint64_t served = 0;
    uint64_t order = 0;
    // Jobs of failing addresses or networks running now, and how many may run at once.
    size_t failing_running = 0;
    size_t failing_limit = 1;
    std::condition_variable wanted;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // How q stands in lane; when q is a newcomer weighed against a job it would take the place
  // of, its groups count it and lose that job (so does nothing for groups they share).
  static Standing StandingOf(const LaneQueue& lane, const Queued& q,
                             const Queued* instead_of = nullptr);
  // The index of the job to run next, of those a worker may take; kNone when there is none.
  static size_t Next(const LaneQueue& lane);
  // Makes room for newcomer (see TrySubmit), moving the dropped job into *dropped; false when
  // newcomer must be refused. A returning newcomer with nothing to take the place of gets true
  // and nothing dropped.
  bool Displace(LaneQueue& lane, const Queued& newcomer, Job* dropped);
  // Marks the jobs waiting of ticket's network and address failing when the ticket says they
  // fail.
  static void Mark(LaneQueue& lane, const Groups& groups, const Ticket& ticket);
  // Takes the job at index out of the queue, its job handed back so that it is destroyed once
  // the lock is let go (it may hold a reservation, see failure_room.h).
  static Job Remove(LaneQueue& lane, size_t index);
  LaneQueue& LaneOf(Lane lane) { return lane == Lane::Database ? database_ : hashing_; }
  void Signal();
  void Work(LaneQueue& lane, bool niced);

  std::function<bool(const std::string& network)> failing_networks_;
  std::mutex mutex_;
  LaneQueue hashing_;
  LaneQueue database_;
  std::vector<Done> done_;
  // Picks among jobs that stand alike.
  std::minstd_rand ties_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::vector<std::thread> threads_;
};

}  // namespace ku_score_server
