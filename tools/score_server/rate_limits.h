// Per-client paces for the score server's password checks: token buckets keyed by text (an
// address, or an address and a name), safe to use from the serve loop and the hashing workers at
// once. A key whose bucket has filled up again is forgotten, so the table stays small.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ku_score_server {

// The refill time that spreads count uses evenly over window (the whole window for a count of
// 0), in the clock's own ticks.
std::chrono::steady_clock::duration RefillEvery(std::chrono::milliseconds window, size_t count);

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  struct Taken {
    bool ok = true;
    // The first refusal since the key last had room: worth one line in the log, the rest not.
    bool first_refusal = false;
    // This use took the last of the key's room.
    bool emptied = false;
  };

  // Room for burst uses, refilled at one use per refill_every; burst 0 means no limit.
  RateLimit(size_t burst, Clock::duration refill_every);
  // New figures; every key is forgotten.
  void Configure(size_t burst, Clock::duration refill_every);

  // Takes one use of key's room when there is one.
  Taken Take(const std::string& key, Clock::time_point now = Clock::now());
  // Whether key has room for one use, without taking it.
  bool HasRoom(const std::string& key, Clock::time_point now = Clock::now());
  // Forgets key: its room is whole again.
  void Forget(const std::string& key);
  // Gives back one use taken from key (a reservation that was not needed), up to its burst.
  void GiveBack(const std::string& key, Clock::time_point now = Clock::now());
  // How long until key has room for one use again: zero when it has room now.
  Clock::duration UntilRoom(const std::string& key, Clock::time_point now = Clock::now());
  // How many of key's uses are taken and not yet refilled.
  size_t Used(const std::string& key, Clock::time_point now = Clock::now());
  // The keys held now: those whose room is not whole again, and those not looked at since.
  size_t keys();

 private:
  struct Bucket {
    double room = 0;
    Clock::time_point at;
    bool refusing = false;
  };
  double RoomAt(const Bucket& b, Clock::time_point now) const;
  // key's bucket brought up to now; a new key starts full.
  Bucket& Refilled(const std::string& key, Clock::time_point now);
  void ForgetFullBuckets(Clock::time_point now);

  size_t burst_;
  Clock::duration refill_every_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  size_t forget_at_ = 4096;
};

}  // namespace ku_score_server
