// Passwords as the score server keeps them: a salted one-way hash from libcrypt (yescrypt), never
// the password itself. A verification compares the whole hash string in constant time.
#pragma once

#include <string>

namespace ku_score_server {

// The work factor of new hashes: 0 is libcrypt's default for the method; 1 (fastest) to 11.
// Each step about doubles the time and memory a hash takes.
inline constexpr int kDefaultHashCost = 0;
inline constexpr int kMaxHashCost = 11;

// A new salted hash of password, or the empty text when libcrypt cannot make one (then the
// account must not be created).
std::string HashPassword(const std::string& password, int cost = kDefaultHashCost);

// Whether password hashes to stored_hash under the salt and method stored_hash names.
bool PasswordMatches(const std::string& password, const std::string& stored_hash);

// The wall time one hash at cost takes on this machine now, in seconds (made once, timed).
double SecondsPerHash(int cost);

// A hash slower than this leaves a login little of the game's 5 s wait, the more so with others
// queued before it.
inline constexpr double kSlowHashSeconds = 1.0;

// The operator's warning when one hash at cost took seconds, more than kSlowHashSeconds; else
// the empty text.
std::string SlowHashWarning(int cost, double seconds);

}  // namespace ku_score_server
