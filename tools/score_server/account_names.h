// Which names have an account, as the serve loop can tell without the database: a registration
// over its address's or network's limit is refused before it takes a worker or the database,
// while a login of an existing account from the same network goes on. Each name is held as a
// 64-bit keyed hash (SipHash under a key made at random for the process), so an outsider cannot
// choose names that collide; a collision only sends a new name the way of a login, whose job
// then finds it new and applies the same limits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace ku_score_server {

class AccountNames {
 public:
  AccountNames();
  // Whether name may have an account: false only when it surely has none.
  bool MayHave(const std::string& name);
  void Add(const std::string& name);
  // One account of the name is gone.
  void Remove(const std::string& name);
  void Clear();

 private:
  uint64_t KeyOf(const std::string& name) const;

  std::string key_;
  std::mutex mutex_;
  std::unordered_multiset<uint64_t> names_;
};

}  // namespace ku_score_server
