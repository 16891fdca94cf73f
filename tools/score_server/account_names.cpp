// The keyed hashes of the account names, from libsodium's SipHash.
#include "account_names.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "credential_cache.h"

namespace ku_score_server {

AccountNames::AccountNames() {
  // Throws before any random bytes are drawn, so no object exists with a key_ still all zeros.
  if (!StartCryptography()) throw std::runtime_error(kCryptographyFailed);
  key_.assign(crypto_shorthash_KEYBYTES, '\0');
  randombytes_buf(key_.data(), key_.size());
}

// Takes no lock: key_ is written only in the constructor, so callers hash before locking mutex_.
uint64_t AccountNames::KeyOf(const std::string& name) const {
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(name.data()), name.size(),
                   reinterpret_cast<const unsigned char*>(key_.data()));
  uint64_t key = 0;
  // The hash is 8 bytes, exactly filling key; byte order is irrelevant, as keys are only compared
  // with each other.
  std::memcpy(&key, out, sizeof key);
  return key;
}

bool AccountNames::MayHave(const std::string& name) {
  const uint64_t key = KeyOf(name);
  const std::lock_guard<std::mutex> lock(mutex_);
  return names_.count(key) != 0;
}

void AccountNames::Add(const std::string& name) {
  const uint64_t key = KeyOf(name);
  const std::lock_guard<std::mutex> lock(mutex_);
  names_.insert(key);
}

void AccountNames::Remove(const std::string& name) {
  const uint64_t key = KeyOf(name);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = names_.find(key);
  // Erasing by iterator drops one entry; erase(key) would drop every equal one, so after two Adds
  // and one Remove, MayHave would wrongly answer false.
  if (it != names_.end()) names_.erase(it);
}

void AccountNames::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // key_ stays, so names added later hash as before.
  names_.clear();
}

}  // namespace ku_score_server
