// The loans of a returning player's precedence, one check at a time a name and network.
#include "returning_precedence.h"

namespace ku_score_server {

ReturningPrecedence::Hold& ReturningPrecedence::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = std::exchange(other.owner_, nullptr);
    key_ = std::move(other.key_);
  }
  return *this;
}

void ReturningPrecedence::Hold::Release() {
  if (owner_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(owner_->mutex_);
  owner_->held_.erase(key_);
  owner_ = nullptr;
}

// Clearing *out can call Release, which locks mutex_, so it must happen before the lock below. It
// also lets a holder claim its own key again.
bool ReturningPrecedence::Claim(const std::string& key, Hold* out, Clock::time_point now) {
  *out = Hold();
  if (ended_.Failing(key, now)) return false;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!held_.insert(key).second) return false;
  // Set only once the insert succeeded: a refused claim leaves *out empty, so its destructor
  // cannot erase the other holder's key.
  out->owner_ = this;
  out->key_ = key;
  return true;
}

void ReturningPrecedence::End(const std::string& key, Clock::time_point now) {
  ended_.Note(key, key, now);
}

// held_ is left alone: a check still running gives its key back through its Hold.
void ReturningPrecedence::Forget(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) ended_.Forget(key);
}

}  // namespace ku_score_server
