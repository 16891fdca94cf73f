// The network a client's address belongs to, as the hashing queue orders clients: addresses
// come cheaply in whole networks (an IPv4 /24, an IPv6 /64), so a client who rotates over the
// addresses of a network stands as that network, not as a stream of newcomers.
#pragma once

#include <string>

namespace ku_score_server {

// "a.b.c.0/24" for an IPv4 address (also one written as IPv4 in IPv6, "::ffff:a.b.c.d"), the
// first 64 bits and "/64" for an IPv6 one, and the text itself for anything else, which then
// stands alone.
std::string NetworkOf(const std::string& address);

}  // namespace ku_score_server
