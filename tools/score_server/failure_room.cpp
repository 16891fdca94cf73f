// Failure room and its reservations: every reservation is counted while it is out, so that a
// refusal can tell a name slowed by failures from one whose checks are merely still running.
#include "failure_room.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace ku_score_server {

// Whatever this object still holds is given back before the new claim moves in. The self-check
// matters because that GiveBack would otherwise throw away the very claim being moved. The source
// is left with no room_, so its destructor settles nothing.
FailureRoom::Reservation& FailureRoom::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    GiveBack();
    room_ = std::exchange(other.room_, nullptr);
    key_ = std::move(other.key_);
    held_ = std::exchange(other.held_, false);
    took_last_ = std::exchange(other.took_last_, false);
  }
  return *this;
}

bool FailureRoom::Reservation::Failed() {
  // Read before settling, because SettleAs clears held_. A second call therefore returns false, as
  // does a claim made by Look, which holds no use.
  const bool last = held_ && took_last_;
  SettleAs(Settle::kFailed);
  return last;
}

void FailureRoom::Reservation::Passed() { SettleAs(Settle::kPassed); }

void FailureRoom::Reservation::GiveBack() { SettleAs(Settle::kGivenBack); }

void FailureRoom::Reservation::SettleAs(Settle how) {
  // Settling drops room_, so only the first outcome counts and the destructor's GiveBack after
  // Failed or Passed does nothing.
  if (room_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(room_->mutex_);
  // Outside the held_ test on purpose: a pass through Look holds no use but must still clear the
  // key's failures.
  if (how == Settle::kPassed) room_->limit_.Forget(key_);
  if (held_) {
    if (how == Settle::kGivenBack) room_->limit_.GiveBack(key_);
    // The running count drops whatever the outcome, and an entry at zero is erased because WhyFull
    // takes mere presence as a running check. With two claims out, settling one leaves 1 and the
    // key still counts as running.
    const auto it = room_->running_.find(key_);
    if (it != room_->running_.end() && --it->second == 0) room_->running_.erase(it);
  }
  room_ = nullptr;
  held_ = false;
}

void FailureRoom::Configure(size_t failures, Clock::duration refill_every) {
  const std::lock_guard<std::mutex> lock(mutex_);
  limit_.Configure(failures, refill_every);
  // Each reservation copies this flag into its own held_, so a later change of limit does not
  // alter how claims already out are settled.
  limited_ = failures != 0;
}

FailureRoom::Full FailureRoom::WhyFull(const std::string& key) const {
  return running_.count(key) != 0 ? Full::kByChecksRunning : Full::kByFailures;
}

FailureRoom::Full FailureRoom::Reserve(const std::string& key, Reservation* out) {
  *out = Reservation();
  // Taken only after *out is reset: dropping an older claim of this room locks the same mutex,
  // which is not recursive.
  const std::lock_guard<std::mutex> lock(mutex_);
  const RateLimit::Taken taken = limit_.Take(key);
  if (!taken.ok) return WhyFull(key);
  out->room_ = this;
  out->key_ = key;
  // With no limit nothing is taken, so nothing is held.
  out->held_ = limited_;
  out->took_last_ = taken.emptied;
  if (out->held_) ++running_[key];
  return Full::kNo;
}

FailureRoom::Full FailureRoom::Look(const std::string& key, Reservation* out) {
  *out = Reservation();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!limit_.HasRoom(key)) return WhyFull(key);
  out->room_ = this;
  out->key_ = key;
  return Full::kNo;
}

FailureRoom::Clock::duration FailureRoom::UntilRoom(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return limit_.UntilRoom(key);
}

bool RecentFailures::FailingNow(const Latest& latest, Clock::time_point now) const {
  // The list runs newest to oldest and is capped at sources_, so its back is the oldest failure
  // that counts. With 3 sources, a 10-minute window and failures at minutes 0, 4 and 9, the key is
  // failing at minute 9 and no longer at minute 10.
  return latest.size() >= sources_ && now - latest.back().at < window_;
}

void RecentFailures::Note(const std::string& key, const std::string& source,
                          Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Sweeping only at a threshold that is at least twice what survived keeps the cost per Note
  // small. If 5000 keys remain, the next sweep comes at 10000; if 1000 remain, at 4096.
  if (keys_.size() >= forget_at_) {
    // Keys whose last failure is a window old can tell nothing any more.
    for (auto it = keys_.begin(); it != keys_.end();) {
      it = now - it->second.front().at >= window_ ? keys_.erase(it) : std::next(it);
    }
    forget_at_ = std::max<size_t>(4096, 2 * keys_.size());
  }
  Latest& latest = keys_[key];
  // A source that failed before loses its old entry and returns at the front, so repeats refresh
  // its time without counting as another source.
  for (auto it = latest.begin(); it != latest.end(); ++it) {
    if (it->source == source) {
      latest.erase(it);
      break;
    }
  }
  latest.insert(latest.begin(), Failure{source, now});
  if (latest.size() > sources_) latest.pop_back();
}

bool RecentFailures::Failing(const std::string& key, Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = keys_.find(key);
  return it != keys_.end() && FailingNow(it->second, now);
}

void RecentFailures::Forget(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keys_.erase(key);
}

size_t RecentFailures::keys() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return keys_.size();
}

}  // namespace ku_score_server
