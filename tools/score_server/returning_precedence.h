// The precedence a returning player's check has in the hashing queue, as the score server hands
// it out. A network a name passed a check from before is no proof of its player: a flood can
// come from inside it (a campus, a carrier, neighbours behind one NAT), or from a network where
// it made an account of its own. So the precedence is lent to one check at a time of a name from
// a network (more from there stand as a newcomer's do), and a wrong password for the name from
// there ends it until the failure window has passed. A flood from a player's own network may so
// cost that player the precedence, never anyone else their share (the queue bounds that, see
// worker_pool.h).
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "failure_room.h"

namespace ku_score_server {

class ReturningPrecedence {
 public:
  using Clock = RecentFailures::Clock;

  // One check's precedence. Move-only: it is given back when its last holder is destroyed,
  // whatever became of the check's job (run, refused, dropped or cancelled).
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept { *this = std::move(other); }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { Release(); }
    void Release();

   private:
    friend class ReturningPrecedence;
    ReturningPrecedence* owner_ = nullptr;
    std::string key_;
  };

  explicit ReturningPrecedence(Clock::duration window) : ended_(1, window) {}

  // Lends key's precedence (a name and a network, as KnownNetworks writes them) to one check
  // into *out: false when another check holds it now, or a wrong password from there ended it
  // within the window.
  bool Claim(const std::string& key, Hold* out, Clock::time_point now);
  // A wrong password for key's name from key's network: its precedence ends for the window.
  void End(const std::string& key, Clock::time_point now);
  // The keys of accounts that are gone: what ended their precedence is forgotten with them, so
  // that a name made anew from the same network starts clean.
  void Forget(const std::vector<std::string>& keys);

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> held_;
  RecentFailures ended_;
};

}  // namespace ku_score_server
