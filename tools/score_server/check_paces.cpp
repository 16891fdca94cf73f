// The paces of ClientLimits as the score server applies them before a password check: the
// checks an address may make, and the room each name has for failures from one address (see
// failure_room.h), refused with 429 and a wait the client can read.
#include "score_server.h"

#include "http_message.h"

namespace ku_score_server {

namespace {

const char kManyFailures[] = "Too many failed logins for this name; try again later";
const char kBeingChecked[] =
    "A login for this name is already being checked; try again in a moment";

}  // namespace

void ScoreServer::SetLimits(const ClientLimits& limits) {
  limits_ = limits;
  checks_.Configure(limits.checks, RefillEvery(limits.checks_window, limits.checks));
  failures_.Configure(limits.failures, limits.failure_every);
  registration_limits_.Configure(
      {limits.registrations, limits.network_registrations, limits.registrations_window});
}

void ScoreServer::LogOverLimit(const std::string& what, const std::string& peer, size_t count,
                               std::chrono::milliseconds window) {
  LogRepeated(what, peer,
              what + " from " + peer + " over the limit of " + std::to_string(count) + " per " +
                  std::to_string(window.count() / 1000) + " s: refused with 429");
}

// A password check's way through the server, and its failure's. TakePace reserves a failure of
// the name from the address before the hash, so that checks sent at once cannot all pass a pace
// meant for them one by one; the reservation then lives in the Check that CheckJob moves into
// the job. Only Verified settles it for a check that took place: kept when the password was
// wrong, the name's failures forgotten when it was right. Every other end gives it back: the
// job's own work ended without a check (an unknown name, a registration, the database
// unreadable) and CheckJob gives back what is left before the reply goes; or the job never ran
// (its queue full, displaced, cancelled with its client gone, dropped at the stop), and the
// reservation goes back as the job is destroyed.
std::string ScoreServer::TakePace(const std::string& peer, const Credentials& c, Check* check) {
  check->peer = peer;
  check->c = c;
  // The name cannot hold a "|" (it ends at the first), so the key names one pair.
  const std::string pair = peer + "|" + c.name;
  check->account = credentials_.Knows(c.name, c.password);
  check->remembered = check->account != 0;
  check->network_key = known_.KeyOf(c.name, peer);
  check->returning = known_.Knows(check->network_key) &&
                     precedence_.Claim(check->network_key, &check->precedence, now_());
  // A remembered password needs no hash, so nothing is reserved for it; a pair slowed by
  // failures stays slowed all the same.
  const FailureRoom::Full full = check->remembered ? failures_.Look(pair, &check->failure)
                                                   : failures_.Reserve(pair, &check->failure);
  if (full != FailureRoom::Full::kNo) return NameRefusal(pair, full);
  if (checks_.Take(peer).ok) return std::string();
  check->failure.GiveBack();
  NoteFailedCheck(peer, std::string());
  LogOverLimit("password checks", peer, limits_.checks, limits_.checks_window);
  return Reply(429, "Too many logins from your address; try again later",
               WholeSecondsUntil(checks_.UntilRoom(peer)));
}

std::string ScoreServer::NameRefusal(const std::string& pair, FailureRoom::Full full) {
  // Nothing failed yet: the checks already under way hold the room, and may well pass.
  if (full == FailureRoom::Full::kByChecksRunning) return Reply(429, kBeingChecked);
  return Reply(429, kManyFailures, WholeSecondsUntil(failures_.UntilRoom(pair)));
}

}  // namespace ku_score_server
