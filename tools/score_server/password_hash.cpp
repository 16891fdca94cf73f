// Salted password hashes through libcrypt's reentrant calls, so nothing is kept in static buffers,
// compared in constant time by libsodium.
#include "password_hash.h"

#include <crypt.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "credential_cache.h"

namespace ku_score_server {

namespace {

// yescrypt: memory-hard and the default method of current Debian systems.
constexpr char kHashPrefix[] = "$y$";

// crypt_rn writes its result into this block; it is large, so it lives on the heap.
std::string CryptWith(const std::string& password, const char* setting) {
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* hashed = crypt_rn(password.c_str(), setting, data.get(), sizeof(crypt_data));
  // A failure gives null or a text starting with '*', which can never equal a stored hash.
  if (hashed == nullptr || hashed[0] == '*') return std::string();
  return hashed;
}

// The lengths are no secret: every hash of one method and cost has the same length.
bool SameInConstantTime(const std::string& a, const std::string& b) {
  return StartCryptography() && a.size() == b.size() &&
         sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string HashPassword(const std::string& password, int cost) {
  // A NUL would end the password early inside libcrypt.
  if (password.find('\0') != std::string::npos) return std::string();
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null random source makes libcrypt read the system's own random bytes for the salt.
  if (cost < 0 || cost > kMaxHashCost) return std::string();
  if (crypt_gensalt_rn(kHashPrefix, static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting) == nullptr) {
    return std::string();
  }
  return CryptWith(password, setting);
}

bool PasswordMatches(const std::string& password, const std::string& stored_hash) {
  if (stored_hash.empty() || password.find('\0') != std::string::npos) return false;
  const std::string hashed = CryptWith(password, stored_hash.c_str());
  return !hashed.empty() && SameInConstantTime(hashed, stored_hash);
}

double SecondsPerHash(int cost) {
  const auto start = std::chrono::steady_clock::now();
  HashPassword("a password of a usual length", cost);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string SlowHashWarning(int cost, double seconds) {
  if (!(seconds > kSlowHashSeconds)) return std::string();
  char line[256];
  std::snprintf(line, sizeof line,
                "warning: hash cost %d takes %.1f s a hash, more than %.0f s; the game gives up on a"
                " login after 5 s, so players will see failed logins (a lower --hash-cost helps)",
                cost, seconds, kSlowHashSeconds);
  return line;
}

}  // namespace ku_score_server
