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
  for (LaneQueue* lane : {&hashing_, &database_}) {
    lane->returning_room = std::max<size_t>(1, lane->limit * 3 / 4);
  }
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Work(hashing_, true); });
  // Its work is short and never hashes: it need not make way for the serve loop, and must not
  // wait behind the hashing workers for a core either.
  threads_.emplace_back([this] { Work(database_, false); });
}

WorkerPool::~WorkerPool() {
  std::vector<Job> unrun;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Their clients are being disconnected: only the jobs already running are finished.
    for (LaneQueue* lane : {&hashing_, &database_}) {
      for (auto& [id, q] : lane->jobs) unrun.push_back(std::move(q.job));
      lane->jobs.clear();
      for (auto& level : lane->groups) level.clear();
      for (TierIndex& tier : lane->tiers) tier = TierIndex();
    }
  }
  unrun.clear();
  hashing_.wanted.notify_all();
  database_.wanted.notify_all();
  for (std::thread& t : threads_) t.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

std::string WorkerPool::FullLine(Lane lane) const {
  const LaneQueue& queue = lane == Lane::Database ? database_ : hashing_;
  const std::string waiting = " queue full (" + std::to_string(queue.limit) + " waiting): ";
  if (lane == Lane::Database) {
    return "database" + waiting + "uploads of remembered players refused with 503 for now";
  }
  return "hashing" + waiting + "logins and uploads refused with 503 for now";
}

WorkerPool::Tier WorkerPool::TierOf(const LaneQueue& lane, const Queued& q) {
  bool failing = q.failing;
  for (size_t level = 0; level < kLevels && !failing; ++level) {
    const auto g = lane.groups[level].find(q.groups[level]);
    failing = g != lane.groups[level].end() && g->second.marked_failing;
  }
  if (q.returning) return failing ? kReturningFailing : kReturning;
  return failing ? kFailing : kPlain;
}

template <typename Change>
void WorkerPool::Rekey(LaneQueue& lane, Node& parent, Level level, const std::string& key,
                       const Node& node, Change change) {
  const Group& g = lane.groups[level].at(key);
  if (node.count > 0) {
    parent.by_turn.erase(TurnOf(g, node, key));
    parent.by_crowd.erase({node.count, g.since, key});
    const auto size = parent.crowd_sizes.find(node.count);
    if (--size->second == 0) parent.crowd_sizes.erase(size);
  }
  change();
  if (node.count > 0) {
    parent.by_turn.insert(TurnOf(g, node, key));
    parent.by_crowd.insert({node.count, g.since, key});
    ++parent.crowd_sizes[node.count];
  }
}

void WorkerPool::Index(LaneQueue& lane, const Queued& q) {
  TierIndex& tier = lane.tiers[q.tier];
  Node* parent = &tier.root;
  for (size_t level = 0; level < kLevels; ++level) {
    const std::string& key = q.groups[level];
    Node& node = tier.nodes[level][key];
    if (level > 0) node.parent = q.groups[level - 1];
    Rekey(lane, *parent, static_cast<Level>(level), key, node, [&node, &q] {
      ++node.count;
      if (!q.name_failing) ++node.plain_names;
    });
    if (level == kAddress) node.jobs.insert({q.name_failing, q.order, q.id});
    parent = &node;
  }
}

void WorkerPool::Unindex(LaneQueue& lane, const Queued& q) {
  TierIndex& tier = lane.tiers[q.tier];
  for (size_t level = kLevels; level-- > 0;) {
    const std::string& key = q.groups[level];
    auto& nodes = tier.nodes[level];
    const auto found = nodes.find(key);
    Node& node = found->second;
    if (level == kAddress) node.jobs.erase({q.name_failing, q.order, q.id});
    Node& parent = level == kSite ? tier.root : tier.nodes[level - 1].at(q.groups[level - 1]);
    Rekey(lane, parent, static_cast<Level>(level), key, node, [&node, &q] {
      --node.count;
      if (!q.name_failing) --node.plain_names;
    });
    if (node.count == 0) nodes.erase(found);
  }
}

void WorkerPool::Stamp(LaneQueue& lane, const Queued& q) {
  const uint64_t served = ++lane.served;
  for (size_t level = 0; level < kLevels; ++level) {
    const std::string& key = q.groups[level];
    Group& g = lane.groups[level].at(key);
    for (TierIndex& tier : lane.tiers) {
      if (!tier.nodes[level].contains(key)) continue;
      Node& parent = level == kSite ? tier.root : tier.nodes[level - 1].at(q.groups[level - 1]);
      const Node& node = tier.nodes[level].at(key);
      parent.by_turn.erase(TurnOf(g, node, key));
      Group stamped = g;
      stamped.served = served;
      parent.by_turn.insert(TurnOf(stamped, node, key));
    }
    g.served = served;
  }
}

WorkerPool::Queued* WorkerPool::Next(LaneQueue& lane) {
  const bool may_take_failing = lane.failing_running < lane.failing_limit;
  // Returning jobs stand first, but for a few picks in a row at most while jobs that do not fail
  // wait: those that fail stand behind them all the same.
  const bool others_waiting = !lane.tiers[kPlain].root.by_turn.empty();
  const bool may_take_returning =
      lane.returning_picks < kReturningPicksInARow || !others_waiting;
  for (size_t t = 0; t < kTiers; ++t) {
    const Tier tier = static_cast<Tier>(t);
    if (IsFailing(tier) && !may_take_failing) continue;
    if (IsReturning(tier) && !may_take_returning) continue;
    const TierIndex& index = lane.tiers[t];
    if (index.root.by_turn.empty()) continue;
    const Node* node = &index.root;
    for (size_t level = 0; level < kLevels; ++level) {
      node = &index.nodes[level].at(std::get<3>(*node->by_turn.begin()));
    }
    return &lane.jobs.at(std::get<2>(*node->jobs.begin()));
  }
  return nullptr;
}

void WorkerPool::AskFailing(LaneQueue& lane) {
  if (!failing_networks_) return;
  // The most crowded few: a flood queued before its network was known to fail stands there.
  constexpr size_t kAsked = 4;
  const TierIndex& plain = lane.tiers[kPlain];
  std::vector<std::pair<Level, std::string>> failing;
  size_t asked = 0;
  for (auto site = plain.root.by_crowd.rbegin();
       site != plain.root.by_crowd.rend() && asked < kAsked; ++site, ++asked) {
    const std::string& key = std::get<2>(*site);
    if (failing_networks_(key)) {
      failing.emplace_back(kSite, key);
      continue;
    }
    const Node& node = plain.nodes[kSite].at(key);
    const std::string& network = std::get<2>(*node.by_crowd.rbegin());
    if (network != key && failing_networks_(network)) failing.emplace_back(kNetwork, network);
  }
  for (const auto& [level, key] : failing) MarkFailing(lane, level, key);
}

void WorkerPool::MarkFailing(LaneQueue& lane, Level level, const std::string& key) {
  const auto g = lane.groups[level].find(key);
  if (g == lane.groups[level].end() || g->second.marked_failing) return;
  g->second.marked_failing = true;
  for (const Tier from : {kReturning, kPlain}) {
    TierIndex& tier = lane.tiers[from];
    const auto top = tier.nodes[level].find(key);
    if (top == tier.nodes[level].end()) continue;
    std::vector<uint64_t> moved;
    std::vector<std::pair<size_t, const Node*>> pending{{level, &top->second}};
    while (!pending.empty()) {
      const auto [at, node] = pending.back();
      pending.pop_back();
      if (at == kAddress) {
        for (const JobKey& job : node->jobs) moved.push_back(std::get<2>(job));
        continue;
      }
      for (const TurnKey& child : node->by_turn) {
        pending.emplace_back(at + 1, &tier.nodes[at + 1].at(std::get<3>(child)));
      }
    }
    for (const uint64_t id : moved) {
      Queued& q = lane.jobs.at(id);
      Unindex(lane, q);
      q.tier = TierOf(lane, q);
      Index(lane, q);
    }
  }
}

void WorkerPool::Mark(LaneQueue& lane, const Groups& groups, const Ticket& ticket) {
  if (ticket.site_failing) MarkFailing(lane, kSite, groups[kSite]);
  if (ticket.network_failing) MarkFailing(lane, kNetwork, groups[kNetwork]);
  if (ticket.address_failing) MarkFailing(lane, kAddress, groups[kAddress]);
}

WorkerPool::Job WorkerPool::Remove(LaneQueue& lane, uint64_t id) {
  const auto found = lane.jobs.find(id);
  if (found == lane.jobs.end()) return {};
  Queued& q = found->second;
  Unindex(lane, q);
  for (size_t level = 0; level < kLevels; ++level) {
    auto& groups = lane.groups[level];
    const auto g = groups.find(q.groups[level]);
    if (--g->second.count == 0) groups.erase(g);
  }
  if (q.returning) --lane.returning_waiting;
  Job job = std::move(q.job);
  lane.jobs.erase(found);
  return job;
}

WorkerPool::Room WorkerPool::MakeRoom(LaneQueue& lane, const Queued& newcomer, Job* dropped) {
  if (lane.jobs.size() < lane.limit) return Room::kFree;
  AskFailing(lane);
  size_t worst = kTiers;
  while (worst > 0 && lane.tiers[worst - 1].root.by_crowd.empty()) --worst;
  if (worst == 0) return Room::kRefused;
  const Tier tier = static_cast<Tier>(worst - 1);
  // The worst job of the worst tier: the most crowded site, network and address, then its
  // guessed name, then the latest.
  const TierIndex& index = lane.tiers[tier];
  const Node* node = &index.root;
  Groups groups;
  std::array<size_t, kLevels> crowd{};
  for (size_t level = 0; level < kLevels; ++level) {
    const CrowdKey& top = *node->by_crowd.rbegin();
    groups[level] = std::get<2>(top);
    crowd[level] = std::get<0>(top);
    node = &index.nodes[level].at(groups[level]);
  }
  const JobKey victim = *node->jobs.rbegin();
  // Trading one of an address's jobs for another of its own gains it nothing.
  if (groups[kAddress] == newcomer.groups[kAddress]) return Room::kRefused;
  const Tier coming = TierOf(lane, newcomer);
  if (coming > tier) return Room::kRefused;
  if (coming == tier) {
    // How the newcomer would stand in the victim's place: its groups count it, and lose the
    // victim where they share it.
    std::array<size_t, kLevels> would{};
    for (size_t level = 0; level < kLevels; ++level) {
      const auto n = index.nodes[level].find(newcomer.groups[level]);
      would[level] = (n == index.nodes[level].end() ? 0 : n->second.count) +
                     (newcomer.groups[level] != groups[level] ? 1 : 0);
    }
    const auto mine = std::make_tuple(would, newcomer.name_failing);
    const auto theirs = std::make_tuple(crowd, std::get<0>(victim));
    if (theirs < mine) return Room::kRefused;
    if (mine == theirs) {
      // The newcomer is one of the equals: it is turned away about as often as each of them.
      const size_t tied = index.root.crowd_sizes.at(crowd[kSite]);
      if (std::uniform_int_distribution<size_t>(0, tied)(ties_) == tied) return Room::kRefused;
    }
  }
  const uint64_t id = std::get<2>(victim);
  done_.push_back({id, std::string(), true, lane.lane});
  *dropped = Remove(lane, id);
  return Room::kMade;
}

bool WorkerPool::TrySubmit(uint64_t id, const Ticket& ticket, Job job) {
  LaneQueue& lane = LaneOf(ticket.lane);
  // Destroyed only once the lock is let go, with whatever they hold.
  Queued queued;
  queued.id = id;
  queued.groups = {SiteOf(ticket.address), NetworkOf(ticket.address), ticket.address};
  queued.failing = ticket.address_failing || ticket.network_failing || ticket.site_failing;
  queued.name_failing = ticket.name_failing;
  queued.answer_by = ticket.answer_by;
  queued.queued_at = now_();
  queued.job = std::move(job);
  Job dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued.order = ++lane.order;
    // What this ticket knows holds for the jobs queued before it, which knew less, even when it
    // finds no room: otherwise jobs queued before their network was known to fail would keep
    // the queue from players while the flood's later tickets, all refused, told nobody.
    Mark(lane, queued.groups, ticket);
    // Past the returning jobs' share of the room, one more stands as a newcomer's does.
    queued.returning = ticket.returning && lane.returning_waiting < lane.returning_room;
    if (MakeRoom(lane, queued, &dropped) == Room::kRefused) return false;
    for (size_t level = 0; level < kLevels; ++level) {
      Group& g = lane.groups[level][queued.groups[level]];
      if (g.count++ == 0) g.since = queued.order;
    }
    Mark(lane, queued.groups, ticket);
    queued.tier = TierOf(lane, queued);
    if (queued.returning) ++lane.returning_waiting;
    Index(lane, queued);
    lane.jobs.emplace(id, std::move(queued));
  }
  lane.wanted.notify_one();
  if (dropped) Signal();
  return true;
}

bool WorkerPool::Cancel(uint64_t id) {
  Job cancelled;
  const std::lock_guard<std::mutex> lock(mutex_);
  for (LaneQueue* lane : {&hashing_, &database_}) {
    cancelled = Remove(*lane, id);
    if (cancelled) return true;
  }
  return false;
}

WorkerPool::Clock::duration WorkerPool::RunTimeOf(const LaneQueue& lane) {
  Clock::duration longest = Clock::duration::zero();
  Clock::duration second = Clock::duration::zero();
  for (size_t i = 0; i < lane.recent_count; ++i) {
    const Clock::duration d = lane.recent[i];
    if (d > longest) {
      second = longest;
      longest = d;
    } else if (d > second) {
      second = d;
    }
  }
  return lane.recent_count == 1 ? longest : second;
}

WorkerPool::Clock::duration WorkerPool::RunTime(Lane lane) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return RunTimeOf(LaneOf(lane));
}

bool WorkerPool::TooLate(const LaneQueue& lane, const Queued& q, Clock::time_point now) {
  if (q.answer_by == Clock::time_point::max() || now >= q.answer_by) {
    return q.answer_by != Clock::time_point::max();
  }
  const Clock::duration run = std::min(RunTimeOf(lane), (q.answer_by - q.queued_at) * 3 / 4);
  return run > q.answer_by - now;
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
      lane.wanted.wait(lock, [this, &lane] { return stopping_ || Next(lane) != nullptr; });
      if (stopping_) return;
      const Queued& q = *Next(lane);
      id = q.id;
      if (TooLate(lane, q, now_())) {
        // Answered at once, as a full queue answers; what it reserved goes back as it is
        // destroyed, once the lock is let go.
        done_.push_back({id, std::string(), true, lane.lane, true});
        job = Remove(lane, id);
        lock.unlock();
        job = nullptr;
        Signal();
        continue;
      }
      failing = IsFailing(q.tier);
      const bool returning = IsReturning(q.tier);
      if (failing) ++lane.failing_running;
      lane.returning_picks = returning ? lane.returning_picks + 1 : 0;
      // Its groups go to the back of the turns; Remove forgets them when this was their last
      // job waiting.
      Stamp(lane, q);
      job = Remove(lane, id);
    }
    const Clock::time_point started = now_();
    std::string reply = job();
    job = nullptr;
    const Clock::duration ran = now_() - started;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back({id, std::move(reply), false, lane.lane});
      if (failing) --lane.failing_running;
      lane.recent[lane.recent_next] = ran;
      lane.recent_next = (lane.recent_next + 1) % lane.recent.size();
      lane.recent_count = std::min(lane.recent_count + 1, lane.recent.size());
    }
    // A worker held back from a failing job may take it now.
    if (failing) lane.wanted.notify_all();
    Signal();
  }
}

}  // namespace ku_score_server
