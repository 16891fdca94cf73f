// A bounded memory of credentials the server has verified lately, so that a player who has
// logged in once logs in and uploads again without another password hash (each costs tens of
// milliseconds of CPU and megabytes of memory by design). Only a keyed hash of the name and
// password is kept, under a key made at random when the cache is made: neither a password nor a
// token is held, and what is held is worth nothing outside this process. Each is remembered for
// the account it was verified against, so that what is remembered answers for that account
// alone: forgetting an account forgets its entry, and a name made anew is another account.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ku_score_server {

// Makes libsodium, which every hash and random key here comes from, ready for use from any
// thread; it is set up on the first call only. False when it cannot be, and then none of it may
// be used: the program stops with kCryptographyFailed. Where libsodium ends the process itself
// (the kernel gives it no random bytes), the log says so first.
bool StartCryptography();
inline constexpr char kCryptographyFailed[] = "cannot start the cryptography library (libsodium)";

// SHA-256 of data, and HMAC-SHA256 of data under key (a key of any length, as RFC 2104 allows).
using Digest = std::array<uint8_t, 32>;
Digest Sha256(const std::string& data);
Digest HmacSha256(const std::string& key, const std::string& data);

class CredentialCache {
 public:
  // Holds at most capacity credentials; the least recently used goes first.
  explicit CredentialCache(size_t capacity = 4096);

  // The account (its store id, never 0) for which name and password were remembered as
  // verified, or 0 when they were not; a hit counts as a use.
  int64_t Knows(const std::string& name, const std::string& password);
  void Remember(const std::string& name, const std::string& password, int64_t account);
  // Forgets what was remembered for these accounts: a password remembered for an account that
  // is gone would answer for it, or for whoever takes its name next.
  void Forget(const std::vector<int64_t>& accounts);
  size_t size();

 private:
  struct DigestHash {
    size_t operator()(const Digest& d) const;
  };
  Digest KeyOf(const std::string& name, const std::string& password) const;

  const size_t capacity_;
  std::string key_;
  std::mutex mutex_;
  struct Entry {
    std::list<Digest>::iterator at;
    int64_t account = 0;
  };
  void Erase(std::unordered_map<Digest, Entry, DigestHash>::iterator it);

  // Most recently used first.
  std::list<Digest> order_;
  std::unordered_map<Digest, Entry, DigestHash> entries_;
  // Each account's entry: an account has one password, so at most one.
  std::unordered_map<int64_t, Digest> by_account_;
};

}  // namespace ku_score_server
