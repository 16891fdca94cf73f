// Token buckets with lazy refill: a bucket is brought up to date only when its key is used.
#include "rate_limits.h"

#include <algorithm>
#include <cmath>

namespace ku_score_server {

// An hour shared by 10 uses gives one use every six minutes.
std::chrono::steady_clock::duration RefillEvery(std::chrono::milliseconds window, size_t count) {
  // Whole milliseconds would round more uses than the window's milliseconds down to no refill
  // time at all, which refills at once.
  const auto ticks = std::chrono::duration_cast<std::chrono::steady_clock::duration>(window);
  return count == 0 ? ticks : ticks / static_cast<int64_t>(count);
}

RateLimit::RateLimit(size_t burst, Clock::duration refill_every)
    : burst_(burst), refill_every_(refill_every) {}

void RateLimit::Configure(size_t burst, Clock::duration refill_every) {
  const std::lock_guard<std::mutex> lock(mutex_);
  burst_ = burst;
  refill_every_ = refill_every;
  buckets_.clear();
}

double RateLimit::RoomAt(const Bucket& b, Clock::time_point now) const {
  // The clock can be read before the wait for the mutex, so now may lie before b.at; the earned
  // share would then be negative and take room away.
  if (now <= b.at) return b.room;
  const double earned = std::chrono::duration<double>(now - b.at) /
                        std::chrono::duration<double>(refill_every_);
  return std::min(static_cast<double>(burst_), b.room + earned);
}

// The caller must hold mutex_ for as long as it uses the reference, since Forget on another thread
// could erase the bucket.
RateLimit::Bucket& RateLimit::Refilled(const std::string& key, Clock::time_point now) {
  const auto [it, added] = buckets_.try_emplace(key);
  Bucket& b = it->second;
  b.room = added ? static_cast<double>(burst_) : RoomAt(b, now);
  b.at = now;
  return b;
}

void RateLimit::ForgetFullBuckets(Clock::time_point now) {
  if (buckets_.size() < forget_at_) return;
  // A full bucket says no more than a missing one, because Refilled starts a new key full, so
  // erasing it changes no answer.
  std::erase_if(buckets_, [&](const auto& entry) {
    return RoomAt(entry.second, now) >= static_cast<double>(burst_);
  });
  // Many keys still waiting for room: look again only when the table has doubled.
  forget_at_ = std::max<size_t>(4096, 2 * buckets_.size());
}

RateLimit::Taken RateLimit::Take(const std::string& key, Clock::time_point now) {
  if (burst_ == 0) return {};
  const std::lock_guard<std::mutex> lock(mutex_);
  // The sweep must come before Refilled: a new bucket starts full, so a later sweep could erase it
  // and leave b dangling.
  ForgetFullBuckets(now);
  Bucket& b = Refilled(key, now);
  // With a burst of 3, three uses at one moment leave room 2, 1 and 0, and the third reports
  // emptied. A fourth is the first refusal; those after it are not marked so until a use succeeds
  // again.
  if (b.room >= 1) {
    b.room -= 1;
    b.refusing = false;
    return {true, false, b.room < 1};
  }
  const bool first = !b.refusing;
  b.refusing = true;
  return {false, first, false};
}

bool RateLimit::HasRoom(const std::string& key, Clock::time_point now) {
  if (burst_ == 0) return true;
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buckets_.find(key);
  return it == buckets_.end() || RoomAt(it->second, now) >= 1;
}

void RateLimit::Forget(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  buckets_.erase(key);
}

void RateLimit::GiveBack(const std::string& key, Clock::time_point now) {
  if (burst_ == 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) return;
  Bucket& b = Refilled(key, now);
  // The bucket may have refilled since the use was taken: with a burst of 3, room 2.5 becomes 3,
  // not 3.5.
  b.room = std::min(static_cast<double>(burst_), b.room + 1);
}

RateLimit::Clock::duration RateLimit::UntilRoom(const std::string& key, Clock::time_point now) {
  if (burst_ == 0) return Clock::duration::zero();
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) return Clock::duration::zero();
  const double missing = 1.0 - RoomAt(it->second, now);
  if (missing <= 0) return Clock::duration::zero();
  // Rounded up, so that a caller who waits this long is not a tick early. Room 0.25 with a refill
  // every 6 minutes gives 4.5 minutes.
  return std::chrono::ceil<Clock::duration>(missing * std::chrono::duration<double>(refill_every_));
}

// A burst of 5 with room 3.4 has 1.6 missing, reported as 2.
size_t RateLimit::Used(const std::string& key, Clock::time_point now) {
  if (burst_ == 0) return 0;
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) return 0;
  // A use part way back is still counted as taken.
  return static_cast<size_t>(std::ceil(static_cast<double>(burst_) - RoomAt(it->second, now)));
}

size_t RateLimit::keys() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return buckets_.size();
}

}  // namespace ku_score_server
