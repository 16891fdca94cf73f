// The hashes and the cache's random key come from libsodium; here is only the least-recently-used
// list behind the cache.
#include "credential_cache.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "server_log.h"

namespace ku_score_server {

namespace {

// libsodium ends the process when the kernel gives it no random bytes (nothing it hands out
// would be safe): the operator is told why before the abort.
void TellWhyCryptographyStopped() {
  WriteLogLine(
      "the cryptography library (libsodium) stops the server: it got no random bytes from the"
      " kernel (getrandom, /dev/urandom, /dev/random) or was called wrongly");
}

std::string RandomKey() {
  std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool StartCryptography() {
  static const bool started = [] {
    sodium_set_misuse_handler(TellWhyCryptographyStopped);
    return sodium_init() >= 0;
  }();
  return started;
}

Digest Sha256(const std::string& data) {
  StartCryptography();
  Digest out;
  crypto_hash_sha256(out.data(), Bytes(data), data.size());
  return out;
}

Digest HmacSha256(const std::string& key, const std::string& data) {
  StartCryptography();
  // The streaming form takes a key of any length; the one-shot form only one of 32 bytes.
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, Bytes(key), key.size());
  crypto_auth_hmacsha256_update(&state, Bytes(data), data.size());
  Digest out;
  crypto_auth_hmacsha256_final(&state, out.data());
  return out;
}

CredentialCache::CredentialCache(size_t capacity) : capacity_(capacity) {
  // What the cache holds is worth nothing outside this process only under a key of its own.
  if (!StartCryptography()) throw std::runtime_error(kCryptographyFailed);
  key_ = RandomKey();
}

size_t CredentialCache::DigestHash::operator()(const Digest& d) const {
  size_t h = 0;
  std::memcpy(&h, d.data(), sizeof h);
  return h;
}

Digest CredentialCache::KeyOf(const std::string& name, const std::string& password) const {
  // A name never holds a NUL (it is refused as a control character), so the pair reads back one
  // way only.
  return HmacSha256(key_, name + '\0' + password);
}

int64_t CredentialCache::Knows(const std::string& name, const std::string& password) {
  const Digest key = KeyOf(name, password);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  order_.splice(order_.begin(), order_, it->second.at);
  return it->second.account;
}

void CredentialCache::Remember(const std::string& name, const std::string& password,
                               int64_t account) {
  if (capacity_ == 0 || account == 0) return;
  const Digest key = KeyOf(name, password);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (it->second.account == account) {
      order_.splice(order_.begin(), order_, it->second.at);
      return;
    }
    Erase(it);
  }
  // An account's earlier entry goes: one account, one password.
  const auto earlier = by_account_.find(account);
  if (earlier != by_account_.end()) Erase(entries_.find(earlier->second));
  order_.push_front(key);
  entries_.emplace(key, Entry{order_.begin(), account});
  by_account_[account] = key;
  if (entries_.size() > capacity_) Erase(entries_.find(order_.back()));
}

void CredentialCache::Forget(const std::vector<int64_t>& accounts) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const int64_t account : accounts) {
    const auto found = by_account_.find(account);
    if (found != by_account_.end()) Erase(entries_.find(found->second));
  }
}

void CredentialCache::Erase(std::unordered_map<Digest, Entry, DigestHash>::iterator it) {
  if (it == entries_.end()) return;
  const auto mine = by_account_.find(it->second.account);
  if (mine != by_account_.end() && mine->second == it->first) by_account_.erase(mine);
  order_.erase(it->second.at);
  entries_.erase(it);
}

size_t CredentialCache::size() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace ku_score_server
