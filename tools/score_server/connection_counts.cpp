// One table of counts for addresses and networks alike: their texts never meet (a network's
// carries its prefix length).
#include "connection_counts.h"

#include "ip_address.h"

namespace ku_score_server {

size_t ConnectionCounts::LimitOf(size_t level, bool v6) const {
  if (level == 0) return limits_.per_address;
  if (level == 1) return v6 ? limits_.per_v6_network : limits_.per_v4_network;
  return limits_.per_v6_site;
}

bool ConnectionCounts::Take(const std::string& address, Counted* counted, Over* over) {
  const std::string network = NetworkOf(address);
  const std::string site = SiteOf(address);
  const bool v6 = site != network;
  // A text that is no address stands alone, counted once.
  const std::array<std::string, 3> groups = {address, network != address ? network : "",
                                             v6 ? site : std::string()};
  for (size_t level = 0; level < groups.size(); ++level) {
    if (groups[level].empty()) continue;
    const size_t limit = LimitOf(level, v6);
    const auto it = open_.find(groups[level]);
    if (limit != 0 && it != open_.end() && it->second >= limit) {
      *over = {groups[level], limit, level != 0};
      return false;
    }
  }
  for (const std::string& group : groups) {
    if (!group.empty()) ++open_[group];
  }
  counted->groups = groups;
  return true;
}

void ConnectionCounts::Give(Counted* counted) {
  for (std::string& group : counted->groups) {
    if (group.empty()) continue;
    const auto it = open_.find(group);
    if (it != open_.end() && --it->second == 0) open_.erase(it);
    group.clear();
  }
}

}  // namespace ku_score_server
