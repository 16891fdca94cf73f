// The room each name has for failed password checks from each address, and the reservations that
// checks take of it before their hash, so that checks sent at once cannot all pass a pace meant
// for them one by one. A reservation has one owner, which travels inside the check's job: the
// failure is kept only when the check really failed, and goes back on every other path (the job
// refused by a full queue, displaced, cancelled or dropped at a stop, the name unknown, the
// database unreadable), so a request that was never checked costs its player nothing.
//
// Where a reservation ends, and what settles it:
//
//   end                                               settled by          as
//   the address over its pace of checks               ScoreServer::TakePace  given back
//   a login whose password is remembered              ScoreServer::Login  passed
//   the job's check took place                        ScoreServer::Verified  failed or passed
//   the job ended without a check (unknown name,      CheckJob's job,     given back
//     a registration, the database unreadable)          before its reply
//   the job never ran (refused by a full queue,       ~Reservation, as    given back
//     displaced, cancelled, dropped at the stop)        the job is destroyed
//
// Lock order: the worker pool's lock, then this room's. The pool destroys the jobs it drops only
// after letting its lock go, so ~Reservation never runs under it; a settle takes this room's
// lock alone, and nothing here calls the pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rate_limits.h"

namespace ku_score_server {

class FailureRoom {
 public:
  using Clock = RateLimit::Clock;
  // Whether a key has room for one more check, and if not, why not.
  enum class Full {
    kNo,
    // Its failures used the room up: it is slowed until one is refilled.
    kByFailures,
    // Checks of its own that are not over yet hold some of it: they may well pass.
    kByChecksRunning,
  };

  // One check's claim on a key's room. Move-only: whoever holds it last settles it, and what is
  // left unsettled when it is destroyed goes back.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept { *this = std::move(other); }
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { GiveBack(); }

    // The check failed: the failure stays taken. True when it took the last of the key's room,
    // the moment the key is slowed (worth a line for the operator).
    bool Failed();
    // The check passed: the key's failures are forgotten.
    void Passed();
    // No check took place: the room goes back.
    void GiveBack();

   private:
    friend class FailureRoom;
    enum class Settle { kFailed, kPassed, kGivenBack };
    void SettleAs(Settle how);

    FailureRoom* room_ = nullptr;
    std::string key_;
    // A use of the room is held (not so for a check that needs no hash, nor with no limit).
    bool held_ = false;
    bool took_last_ = false;
  };

  // failures per key, refilled at one per refill_every; 0 means no limit. Every key is
  // forgotten; reservations still out settle harmlessly.
  void Configure(size_t failures, Clock::duration refill_every);
  // Reserves a failure of key for a check about to hash, when key has room. *out names key
  // either way, and holds the use only when kNo is returned.
  Full Reserve(const std::string& key, Reservation* out);
  // Whether key has room, reserving none: for a check that needs no hash. *out names key, so
  // that a pass still forgets the key's failures.
  Full Look(const std::string& key, Reservation* out);
  // How long until key has room for one more check (zero when it has room now).
  Clock::duration UntilRoom(const std::string& key);

 private:
  // Why key has no room (the mutex held), when it has none.
  Full WhyFull(const std::string& key) const;

  std::mutex mutex_;
  RateLimit limit_{0, {}};
  bool limited_ = false;
  // Reservations held now, per key: checks running or waiting for a worker.
  std::unordered_map<std::string, size_t> running_;
};

// Which keys (an address, a network, a name) failed password checks within the last window,
// counted by the distinct sources they failed from: a network fails when several of its
// addresses did, so one player's typos from one address never mark the neighbours, while a
// flood rotating over the network's addresses, each seen rarely, marks it at once. A mark ends
// a window after the failure that made it.
class RecentFailures {
 public:
  using Clock = std::chrono::steady_clock;
  // Failing from sources distinct sources within window.
  RecentFailures(size_t sources, Clock::duration window) : sources_(sources), window_(window) {}

  void Note(const std::string& key, const std::string& source, Clock::time_point now = Clock::now());
  bool Failing(const std::string& key, Clock::time_point now = Clock::now());
  void Forget(const std::string& key);
  // The keys held now, for tests of the bound.
  size_t keys();

 private:
  struct Failure {
    std::string source;
    Clock::time_point at;
  };
  // The latest failures of distinct sources, latest first: no more than sources_ are needed to
  // tell whether that many failed within the window.
  using Latest = std::vector<Failure>;
  bool FailingNow(const Latest& latest, Clock::time_point now) const;

  const size_t sources_;
  const Clock::duration window_;
  std::mutex mutex_;
  std::unordered_map<std::string, Latest> keys_;
  size_t forget_at_ = 4096;
};

}  // namespace ku_score_server
