// Addresses read with inet_pton, so every way of writing one address names one network.
#include "client_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

namespace ku_score_server {

namespace {

std::string Ipv4Network(const unsigned char* b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + ".0/24";
}

}  // namespace

std::string NetworkOf(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return Ipv4Network(reinterpret_cast<const unsigned char*>(&v4.s_addr));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return Ipv4Network(v6.s6_addr + 12);
  char text[40];
  const unsigned char* b = v6.s6_addr;
  std::snprintf(text, sizeof text, "%x:%x:%x:%x::/64", b[0] << 8 | b[1], b[2] << 8 | b[3],
                b[4] << 8 | b[5], b[6] << 8 | b[7]);
  return text;
}

}  // namespace ku_score_server
