// The threads that run the score server's slow work: hashing passwords, and the database. A
// hash costs about a tenth of a second of CPU by design, so it must never run on the thread that
// serves every other client: the serve loop hands such work here and goes on. Work that needs no
// hash (a remembered player's upload) has a lane of its own, with its own queue and thread, so it
// never waits behind hashes nor is refused because their queue is full.
//
// Each lane's queue is bounded, so a flood of logins is refused at once instead of piling up
// replies that would arrive after the client gave up. How a job stands is its tier, then its
// turn, and everything the pool decides reads them:
// - Returning players first: a name checked from one of the networks it passed a check from
//   before (the score server gives that standing to one check at a time of a name from a
//   network, and ends it at a wrong password from there, see returning_precedence.h). Such jobs
//   hold at most three quarters of the queue's room (past it they stand as newcomers' do), and
//   take at most seven picks in a row while others wait, so a flood that has a player's
//   network, or an account of its own, never takes every other network's turns: they keep a
//   quarter of the room and an eighth of the workers' turns. A burst of real returning players
//   is rarely longer than that.
// - Then jobs that do not fail before those that do. A job fails when its ticket said so, or
//   when a later ticket, or the score server asked when the queue is full, said its site,
//   network or address fails: then every job of it waiting does.
// - Then turns, fair across sites (an IPv6 /48; an IPv4 /24), then networks (an IPv6 /64; the
//   same /24), then the addresses of a network (see client_network.h): cheap addresses come as
//   whole networks, so a flood that rotates over many addresses, or over the 65,536 /64s of one
//   /48, stands as one client, and a player's first job comes before its backlog.
// - Names whose checks failed lately only give way to the others in the same turn: a flood may
//   guess a player's name, and must not push the player behind itself that way.
// A job is started only when it can still be answered in time: each lane measures how long its
// jobs ran lately, and a job whose client's deadline (its ticket's answer_by) would pass before
// a job of that length ends is dropped unrun and answered as a full queue answers, at once,
// rather than hashed for a client that has given up.
//
// No order helps a player the server does not remember against a flood spread over as many
// networks as the players', standing as well as theirs: then the hashing capacity left after
// the returning players is shared among all.
//
// Each tier keeps its sites, each site its networks and each network its addresses in ordered
// indexes, by turn and by crowd, so that choosing the next job, the job to drop and a cancel
// cost a few ordered-set steps however long the queue is.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ku_score_server {

class WorkerPool {
 public:
  using Clock = std::chrono::steady_clock;
  using Job = std::function<std::string()>;
  // Hashing: jobs that may hash a password. Database: jobs that only read and write the store.
  enum class Lane { Hashing, Database };
  // How a job waits: the client's address (its network is found from it), how the client
  // stands lately, and its lane.
  struct Ticket {
    std::string address;
    // Checks from the address failed or went over its pace lately.
    bool address_failing = false;
    // So did checks from several addresses of its network.
    bool network_failing = false;
    // Checks of the name the job checks failed lately, wherever they came from (the score
    // server leaves it unset for a returning player: those failures are not its own).
    bool name_failing = false;
    Lane lane = Lane::Hashing;
    // The name is checked from one of the networks it passed a check from before, and holds
    // that network's precedence for the name (see returning_precedence.h).
    bool returning = false;
    // Checks from several addresses of its IPv6 site (its /48) failed lately; for IPv4 the site
    // is the network.
    bool site_failing = false;
    // By when its reply must be made for its client to read it; max() is no deadline.
    Clock::time_point answer_by = Clock::time_point::max();
  };
  struct Done {
    uint64_t id;
    std::string reply;
    // Dropped from the queue unrun to make room for another job: the client is told the server
    // is busy.
    bool dropped = false;
    // The lane it waited in.
    Lane lane = Lane::Hashing;
    // Dropped unrun as it could no longer end before its ticket's answer_by.
    bool late = false;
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
  // When the queue is full, the job that stands worst for its room (its tier, then the most
  // jobs waiting of its site, its network, its address in that tier, then its name failing)
  // gives its place to a newcomer that would stand better in it, and comes back from TakeDone
  // as dropped: the latest queued of those that stand alike. Of a newcomer that would stand
  // just as well, one is dropped at random among it and the sites it ties with, so a newcomer
  // is not refused merely for coming last; a job of the newcomer's own address is never traded
  // for it. No job waits beyond the room: past their share returning jobs stand as others do. With more than one worker, a quarter of them (at
  // least one) never runs a failing job, so a player's job need not even wait for a running
  // hash to end.
  bool TrySubmit(uint64_t id, const Ticket& ticket, Job job);
  // Asked, when a queue is full, whether the most crowded networks and sites waiting fail now
  // (as client_network.h writes them): jobs queued before it was known to fail, whose tickets
  // knew less, then stand behind as they should. Asked of a few groups a submit, with the
  // pool's lock held, so it must not call the pool. Set before the first job.
  void SetFailingNetworks(std::function<bool(const std::string& network)> failing) {
    failing_networks_ = std::move(failing);
  }
  // Drops id's job when it still waits (its client has gone, or can no longer use the answer),
  // and says whether it did; what it reserved goes back as it is destroyed, after the pool's
  // lock is let go. A running job finishes.
  bool Cancel(uint64_t id);
  // The replies finished since the last call, in the order they finished.
  std::vector<Done> TakeDone();
  // How long a job of lane is taken to run, from those run lately (zero before any has run):
  // the second longest of the last few, so that one stall does not turn every job away.
  Clock::duration RunTime(Lane lane);
  // The clock deadlines and run times are read from; steady_clock by default. Set before the
  // first job.
  void SetClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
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
  // The standings a job can have, in the order they run.
  enum Tier { kReturning, kReturningFailing, kPlain, kFailing, kTiers };
  struct Queued {
    uint64_t id = 0;
    Groups groups;
    // As its ticket said; its groups may have been marked failing since.
    bool failing = false;
    bool name_failing = false;
    // It stands as a returning player's (its ticket said so, and the lane had room for it).
    bool returning = false;
    // When it was queued.
    uint64_t order = 0;
    Clock::time_point queued_at;
    Clock::time_point answer_by = Clock::time_point::max();
    Tier tier = kPlain;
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
    // When it began waiting: of groups never served, the earliest has the turn.
    uint64_t since = 0;
  };
  // A group as its parent in a tier orders it: by turn (least served, then one with a job whose
  // name does not fail, then earliest), and by crowd (most jobs in the tier, then latest).
  using TurnKey = std::tuple<uint64_t, bool, uint64_t, std::string>;
  using CrowdKey = std::tuple<size_t, uint64_t, std::string>;
  // An address's jobs in a tier: plain names before failing ones, then the earliest.
  using JobKey = std::tuple<bool, uint64_t, uint64_t>;
  // A group's place in one tier: its jobs there and its children's order.
  struct Node {
    std::string parent;
    size_t count = 0;
    // Its jobs whose names do not fail.
    size_t plain_names = 0;
    std::set<TurnKey> by_turn;
    std::set<CrowdKey> by_crowd;
    // Of a site, how many of its children hold each count: the ties of the most crowded.
    std::map<size_t, size_t> crowd_sizes;
    std::set<JobKey> jobs;
  };
  struct TierIndex {
    // The sites waiting.
    Node root;
    std::array<std::unordered_map<std::string, Node>, kLevels> nodes;
  };
  struct LaneQueue {
    LaneQueue(Lane which, size_t room) : lane(which), limit(room) {}
    const Lane lane;
    const size_t limit;
    std::unordered_map<uint64_t, Queued> jobs;
    std::array<std::unordered_map<std::string, Group>, kLevels> groups;
    std::array<TierIndex, kTiers> tiers;
    uint64_t served = 0;
    uint64_t order = 0;
    // Jobs of failing addresses or networks running now, and how many may run at once.
    size_t failing_running = 0;
    size_t failing_limit = 1;
    // Jobs standing as returning waiting, and how many may.
    size_t returning_waiting = 0;
    size_t returning_room = 1;
    // Returning jobs picked in a row lately.
    size_t returning_picks = 0;
    // How long the last jobs ran, the latest at recent_next - 1.
    std::array<Clock::duration, 8> recent{};
    size_t recent_count = 0;
    size_t recent_next = 0;
    std::condition_variable wanted;
  };
  // Returning jobs picked in a row at most while others wait.
  static constexpr size_t kReturningPicksInARow = 7;
  // Whether a newcomer finds room, made room by dropping a job, or is refused.
  enum class Room { kFree, kMade, kRefused };

  static bool IsFailing(Tier tier) { return tier == kReturningFailing || tier == kFailing; }
  static bool IsReturning(Tier tier) { return tier == kReturning || tier == kReturningFailing; }
  // The tier of q from its own flags and its groups' marks.
  static Tier TierOf(const LaneQueue& lane, const Queued& q);
  // Puts q in, or takes it out of, its tier's indexes and the lane's group counts.
  static void Index(LaneQueue& lane, const Queued& q);
  static void Unindex(LaneQueue& lane, const Queued& q);
  static TurnKey TurnOf(const Group& g, const Node& node, const std::string& key) {
    return {g.served, node.plain_names == 0, g.since, key};
  }
  // Moves the child key of one group within parent while its figures change by change().
  template <typename Change>
  static void Rekey(LaneQueue& lane, Node& parent, Level level, const std::string& key,
                    const Node& node, Change change);
  // The job to run next, of those a worker may take; null when there is none.
  static Queued* Next(LaneQueue& lane);
  // Makes room for newcomer (see TrySubmit), moving the dropped job into *dropped.
  Room MakeRoom(LaneQueue& lane, const Queued& newcomer, Job* dropped);
  // Asks the score server about the most crowded sites and networks of the plain tier.
  void AskFailing(LaneQueue& lane);
  // Marks the group of key at level failing, moving its waiting jobs behind.
  static void MarkFailing(LaneQueue& lane, Level level, const std::string& key);
  // Marks the groups of ticket failing when the ticket says they fail.
  static void Mark(LaneQueue& lane, const Groups& groups, const Ticket& ticket);
  // Takes id's job out of the queue, handed back so that it is destroyed once the lock is let
  // go (it may hold a reservation, see failure_room.h).
  static Job Remove(LaneQueue& lane, uint64_t id);
  // Stamps q's groups as served now (the lock held), moving them to the back of the turns.
  static void Stamp(LaneQueue& lane, const Queued& q);
  LaneQueue& LaneOf(Lane lane) { return lane == Lane::Database ? database_ : hashing_; }
  // The lock held.
  static Clock::duration RunTimeOf(const LaneQueue& lane);
  // Whether q, were it started at now, could not end before its answer_by (the lock held). A
  // job that has waited less than a quarter of its time always starts: were the run time
  // measured lately longer than a client's wait, nothing would run and nothing be measured
  // again.
  static bool TooLate(const LaneQueue& lane, const Queued& q, Clock::time_point now);
  void Signal();
  void Work(LaneQueue& lane, bool niced);

  std::function<bool(const std::string& network)> failing_networks_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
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
