// Failure room and its reservations: every reservation is counted while it is out, so that a
// refusal can tell a name slowed by failures from one whose checks are merely still running.
#include "failure_room.h"

#include <utility>

namespace ku_score_server {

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
  const bool last = held_ && took_last_;
  SettleAs(Settle::kFailed);
  return last;
}

void FailureRoom::Reservation::Passed() { SettleAs(Settle::kPassed); }

void FailureRoom::Reservation::GiveBack() { SettleAs(Settle::kGivenBack); }

void FailureRoom::Reservation::SettleAs(Settle how) {
  if (room_ == nullptr) return;
  const std::lock_guard<std::mutex> lock(room_->mutex_);
  if (how == Settle::kPassed) room_->limit_.Forget(key_);
  if (held_) {
    if (how == Settle::kGivenBack) room_->limit_.GiveBack(key_);
    const auto it = room_->running_.find(key_);
    if (it != room_->running_.end() && --it->second == 0) room_->running_.erase(it);
  }
  room_ = nullptr;
  held_ = false;
}

void FailureRoom::Configure(size_t failures, Clock::duration refill_every) {
  const std::lock_guard<std::mutex> lock(mutex_);
  limit_.Configure(failures, refill_every);
  limited_ = failures != 0;
}

FailureRoom::Full FailureRoom::WhyFull(const std::string& key) const {
  return running_.count(key) != 0 ? Full::kByChecksRunning : Full::kByFailures;
}

FailureRoom::Full FailureRoom::Reserve(const std::string& key, Reservation* out) {
  *out = Reservation();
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

}  // namespace ku_score_server
