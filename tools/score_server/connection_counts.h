// The connections served at once, counted per client address and per network it belongs to (an
// IPv4 /24; an IPv6 /64 and the /48 around it, see ip_address.h): on IPv6 every connection can
// come from an address of its own, so only its networks bound what one place can hold.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace ku_score_server {

// Connections at once of one address and of one network of each kind; 0 is no limit.
struct ConnectionLimits {
  size_t per_address = 0;
  size_t per_v4_network = 0;  // an IPv4 /24
  size_t per_v6_network = 0;  // an IPv6 /64
  size_t per_v6_site = 0;     // an IPv6 /48
};

class ConnectionCounts {
 public:
  // What one connection is counted under: its address, its network and, on IPv6, its site
  // (empty on IPv4, whose network is its site). Given back whole by Give.
  struct Counted {
    std::array<std::string, 3> groups;
    bool empty() const { return groups[0].empty(); }
  };
  // The group that had all the connections it may have, and its limit.
  struct Over {
    std::string group;
    size_t limit = 0;
    // A network's rather than the address's own.
    bool network = false;
  };

  explicit ConnectionCounts(const ConnectionLimits& limits) : limits_(limits) {}
  // Counts one more connection of address (in CanonicalAddress's form) under each of its groups
  // into *counted; false, counting nothing, with *over naming the first group at its limit.
  bool Take(const std::string& address, Counted* counted, Over* over);
  // Counts one connection less under what Take counted; counted is then empty.
  void Give(Counted* counted);

 private:
  size_t LimitOf(size_t level, bool v6) const;

  ConnectionLimits limits_;
  std::unordered_map<std::string, size_t> open_;
};

}  // namespace ku_score_server
