// The room new accounts take: per address, per network (an IPv4 /24, an IPv6 /48; see SiteOf in
// ip_address.h) and for the whole server, each a number per window. The room is taken before the
// password is hashed, so that registrations sent at once cannot all pass a limit meant for them
// one by one, and it is given back on every path where no account is made.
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
    size_t per_server = 0;
    std::chrono::milliseconds window{3'600'000};
  };
  // Which limit had no room.
  enum class Full { kNo, kServer, kNetwork, kAddress };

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

   private:
    friend class RegistrationLimits;
    RegistrationLimits* limits_ = nullptr;
    std::string address, network;
  };

  void Configure(const Figures& figures);
  const Figures& figures() const { return figures_; }
  // Takes room for one account from address into *room; the limit without room, taking
  // nothing, when one has none. The server's room is looked at first and the address's last,
  // each given back when a later one has none, so that one address over its own limit never
  // uses up its neighbours' or everyone's room.
  Full Take(const std::string& address, Room* room);
  // How long until the limit that was full has room for address again.
  Clock::duration UntilRoom(Full full, const std::string& address);
  // The group that limit counts address under: "the server", its network, or itself.
  static std::string GroupOf(Full full, const std::string& address);

 private:
  void Give(const std::string& address, const std::string& network);

  Figures figures_;
  RateLimit per_address_{0, {}};
  RateLimit per_network_{0, {}};
  RateLimit per_server_{0, {}};
};

}  // namespace ku_score_server
