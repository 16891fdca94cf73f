// Addresses read with inet_pton and written with inet_ntop, so that the server's texts of an
// address and its networks never depend on how a client or a proxy wrote it.
#include "ip_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace ku_score_server {

namespace {

// An IPv6 address as read, or the IPv4 one it carries.
IpAddress FromV6(const in6_addr& v6) {
  IpAddress address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(address.bytes.data(), v6.s6_addr + 12, 4);
  } else {
    address.v6 = true;
    std::memcpy(address.bytes.data(), v6.s6_addr, 16);
  }
  return address;
}

std::string Text(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
  return text;
}

// The IPv4 /24, or the first `groups` 16-bit groups of an IPv6 address and the prefix's length.
std::string PrefixOf(const std::string& text, int groups) {
  IpAddress address;
  if (!ParseAddress(text, &address)) return text;
  const uint8_t* b = address.bytes.data();
  if (!address.v6) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
           ".0/24";
  }
  std::string prefix;
  char group[8];
  for (int i = 0; i < groups; ++i) {
    std::snprintf(group, sizeof group, "%x:", b[2 * i] << 8 | b[2 * i + 1]);
    prefix += group;
  }
  return prefix + ":/" + std::to_string(16 * groups);
}

}  // namespace

bool ParseAddress(const std::string& text, IpAddress* address) {
  *address = {};
  if (inet_pton(AF_INET, text.c_str(), address->bytes.data()) == 1) return true;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  *address = FromV6(v6);
  return true;
}

void ToSocketAddress(const IpAddress& address, int port, sockaddr_storage* at, socklen_t* size) {
  *at = {};
  if (address.v6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(at);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&v6->sin6_addr, address.bytes.data(), 16);
    *size = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(at);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&v4->sin_addr, address.bytes.data(), 4);
    *size = sizeof *v4;
  }
}

std::string CanonicalAddress(const std::string& text) {
  IpAddress address;
  return ParseAddress(text, &address) ? Text(address) : std::string();
}

std::string CanonicalAddress(const sockaddr_storage& from) {
  IpAddress address;
  if (from.ss_family == AF_INET) {
    std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in&>(from).sin_addr, 4);
    return Text(address);
  }
  if (from.ss_family != AF_INET6) return {};
  return Text(FromV6(reinterpret_cast<const sockaddr_in6&>(from).sin6_addr));
}

std::string NetworkOf(const std::string& address) { return PrefixOf(address, 4); }

std::string SiteOf(const std::string& address) { return PrefixOf(address, 3); }

}  // namespace ku_score_server
