// The networks a client's address belongs to, as the hashing queue orders clients: addresses
// come cheaply in whole networks (an IPv4 /24, an IPv6 /64, and the /48 an IPv6 end site is
// commonly given), so a client who rotates over the addresses of a network, or over the
// networks of a site, stands as that network or site, not as a stream of newcomers. And the
// networks each player has logged in from, which a flood cannot imitate.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "credential_cache.h"
#include "ip_address.h"

namespace ku_score_server {

// The networks from which each player's password checks passed, as keyed hashes (HMAC-SHA256
// of the name and the address's site under a key that is not kept with them), so that what is
// stored tells nobody where a player plays from. The score server keeps them in its database
// and holds them here, so the serve loop can tell a returning player without the database.
class KnownNetworks {
 public:
  // How many networks each player keeps; the one that passed a check least recently goes.
  static constexpr size_t kPerPlayer = 8;
  // The key's length in bytes, as a key file holds it.
  static constexpr size_t kKeyBytes = 32;

  void SetKey(std::string key) { key_ = std::move(key); }
  // The stored form of name's network for a client at address.
  std::string KeyOf(const std::string& name, const std::string& address) const;
  // Replaces what is held, as read from the database.
  void Load(const std::vector<std::string>& known);
  bool Knows(const std::string& key);
  void Add(const std::string& key);
  void Forget(const std::vector<std::string>& keys);

 private:
  std::string key_;
  std::mutex mutex_;
  std::unordered_set<std::string> known_;
};

// A new key for KnownNetworks in *key, from libsodium's randomness (which ends the process
// rather than hand out none).
void MakeNetworkKey(std::string* key);
// Reads the key at path, or makes one there readable by its owner only when there is no file;
// false with *error set when neither can be done (a file of another length, or anything but a
// regular file, is not a key: it is refused without waiting on it). A key that others could read
// is made its owner's alone, and *note (when given) says so for the log.
bool ReadOrMakeNetworkKey(const std::string& path, std::string* key, std::string* error,
                          std::string* note = nullptr);

}  // namespace ku_score_server
