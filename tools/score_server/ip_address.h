// Numeric client addresses, read in one place: every way of writing an address (IPv4 written in
// IPv6 as "::ffff:a.b.c.d" included) is one address, with one text and one network, whichever
// socket it came through or whichever proxy named it.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

namespace ku_score_server {

struct IpAddress {
  // IPv4 in the first four bytes, or IPv6 in all sixteen; an IPv4 address written in IPv6 is
  // IPv4.
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
};

// Reads a numeric IPv4 or IPv6 address as inet_pton does; false for anything else (a name, a
// bracketed URL host, a short form inet_pton refuses).
bool ParseAddress(const std::string& text, IpAddress* address);
// address and port as a socket address of address's family.
void ToSocketAddress(const IpAddress& address, int port, sockaddr_storage* at, socklen_t* size);

// The one text of a numeric address, as the server writes a client's: inet_ntop's form of it,
// with an IPv4 address written in IPv6 ("::ffff:a.b.c.d") as plain IPv4, so that a client is the
// same text whichever way it was written and whichever socket it came through ("0:0::1" is
// "::1"). Empty for a text that is no numeric address.
std::string CanonicalAddress(const std::string& address);
// The same for an address accept gave; empty for a family other than IPv4 and IPv6.
std::string CanonicalAddress(const sockaddr_storage& address);

// "a.b.c.0/24" for an IPv4 address, the first 64 bits and "/64" for an IPv6 one, and the text
// itself for anything else, which then stands alone. Addresses come cheaply in whole networks.
std::string NetworkOf(const std::string& address);
// The same, but the first 48 bits and "/48" for an IPv6 address: the site its network is part
// of, as an IPv6 end site is commonly given. An IPv4 network is its own site.
std::string SiteOf(const std::string& address);

}  // namespace ku_score_server
