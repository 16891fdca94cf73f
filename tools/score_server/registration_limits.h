// The room new accounts take: per address and per network (an IPv4 /24, an IPv6 /48; see SiteOf
// in ip_address.h), each a number per window. There is no limit for the whole server: one that
// refuses everyone once a flood over many networks has spent it is a lockout any attacker can
// turn on; the store bounds the accounts nobody used instead (see ClientLimits). The room is
// taken before the password is hashed, so that registrations sent at once cannot all pass a
// limit meant for them one by one, and it is given back on every path where no account is made.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "rate_limits.h"

namespace ku_score_server {

class RegistrationLimits {
 public:
  using Clock = RateLimit::Clock;
  // 0 in a count is no limit.
  struct Figures {
    size_t per_address = 0;
    size_t per_network = 0;
    std::chrono::milliseconds window{3'600'000};
  };
  // Which limit had no room.
  enum class Full { kNo, kNetwork, kAddress };

  // The room one registration took, given back when it is destroyed unless Kept: whatever ends
  // a registration without an account (a hash or a write that failed, the name taken meanwhile,
  // an exception) gives it back without a word.
  class Room {
   public:
    Room() = default;
    ~Room() { GiveBack(); }
    Room(Room&& other) noexcept { *this = std::move(other); }
    Room& operator=(Room&& other) noexcept;
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    // The account was made: the room stays used.
    void Kept() { limits_ = nullptr; }
    void GiveBack();
    // Room is held, neither kept nor given back yet.
    bool held() const { return limits_ != nullptr; }

   private:
    friend class RegistrationLimits;
    RegistrationLimits* limits_ = nullptr;
    std::string address, network;
  };

  void Configure(const Figures& figures);
  const Figures& figures() const { return figures_; }
  // Takes room for one account from address into *room; the limit without room, taking
  // nothing, when one has none. The network's room is looked at first and given back when the
  // address has none, so that one address over its own limit never uses up its neighbours'.
  Full Take(const std::string& address, Room* room);
  // How long until the limit that was full has room for address again.
  Clock::duration UntilRoom(Full full, const std::string& address);
  // The group that limit counts address under: its network, or itself.
  static std::string GroupOf(Full full, const std::string& address);

 private:
  void Give(const std::string& address, const std::string& network);

  Figures figures_;
  RateLimit per_address_{0, {}};
  RateLimit per_network_{0, {}};
};

}  // namespace ku_score_server
