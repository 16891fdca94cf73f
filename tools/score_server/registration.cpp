// The registration of new accounts: their limits (registration_limits.h), whose room goes back
// whenever no account is made, and the forgetting of accounts nobody used, which bounds what a
// registration flood over fresh networks can leave in the store.
#include "score_server.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "http_message.h"
#include "password_hash.h"

namespace ku_score_server {

namespace {

// Accounts looked at for forgetting at each registration: more than the one it makes, so that
// those left over from a flood go too, and few enough for one short transaction.
constexpr int64_t kForgottenPerRegistration = 8;

}  // namespace

// The reply to a registration, or the empty text when another worker registered the name a
// moment ago (then *stored_hash is that account's).
std::string ScoreServer::Register(const std::string& peer, const Credentials& c,
                                  std::string* stored_hash) {
  if (HasMarkupOrSeparator(c.name)) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": the name holds '<'");
    return Reply(400, "Name must not hold '<', '|' or a line break");
  }
  RegistrationLimits::Room room;
  const RegistrationLimits::Full full = registration_limits_.Take(peer, &room);
  if (full != RegistrationLimits::Full::kNo) return RegistrationRefusal(peer, full);
  const std::string hash = HashPassword(c.password, hash_cost_);
  if (hash.empty()) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": no password hash could be made");
    return Reply(503, "Accounts cannot be made now");
  }
  const std::lock_guard<std::mutex> lock(store_mutex_);
  ForgetUnusedAccounts();
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(wall_clock_().time_since_epoch()).count();
  const StoreResult added = store_.AddAccount(c.name, hash, now);
  if (added == StoreResult::Done) {
    room.Kept();
    credentials_.Remember(c.name, c.password);
    KeepRegisteringNetwork(c.name, peer);
    return Reply(200, "Welcome!|" + motd_);
  }
  if (added == StoreResult::Failed || !store_.FindAccount(c.name, stored_hash)) {
    return StorageFailed(peer, "storing a new account");
  }
  return std::string();
}

// The network is stored, so it is known after a restart, but not yet known here: the account's
// next check from it, even with a remembered password, then reaches the store and counts there
// as the account's use, which keeps it from being forgotten.
void ScoreServer::KeepRegisteringNetwork(const std::string& name, const std::string& peer) {
  const StoreResult kept =
      store_.KeepNetwork(name, known_.KeyOf(name, peer), KnownNetworks::kPerPlayer, nullptr);
  if (kept == StoreResult::Failed) LogStorageError(peer, "keeping a network");
}

std::string ScoreServer::RegistrationRefusal(const std::string& peer,
                                             RegistrationLimits::Full full) {
  const RegistrationLimits::Figures& figures = registration_limits_.figures();
  const std::chrono::seconds wait = WholeSecondsUntil(registration_limits_.UntilRoom(full, peer));
  if (full == RegistrationLimits::Full::kServer) {
    // Not the client's doing: the server is busy with new accounts.
    LogRepeated("registrations", "the server",
                "registrations over the server's limit of " +
                    std::to_string(figures.per_server) + " per " +
                    std::to_string(figures.window.count() / 1000) + " s: refused with 503");
    return Reply(503, "Too many new accounts are being made; try again later", wait);
  }
  const bool network = full == RegistrationLimits::Full::kNetwork;
  LogOverLimit("registrations", RegistrationLimits::GroupOf(full, peer),
               network ? figures.per_network : figures.per_address, figures.window);
  return Reply(429,
               std::string("Too many new accounts from your ") +
                   (network ? "network" : "address") + "; try again later",
               wait);
}

void ScoreServer::ForgetUnusedAccounts() {
  const auto before = wall_clock_() - limits_.unused_accounts_kept;
  const int64_t made_before =
      std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  std::vector<std::string> networks;
  const int64_t forgotten = store_.ForgetUnused(made_before, kForgottenPerRegistration, &networks);
  if (forgotten < 0) return LogStorageError("the server", "forgetting unused accounts");
  known_.Forget(networks);
  if (forgotten > 0) {
    LogRepeated("forgotten accounts", "the server",
                std::to_string(forgotten) + " accounts unused for " +
                    std::to_string(limits_.unused_accounts_kept.count() / 3600) +
                    " h forgotten");
  }
}

}  // namespace ku_score_server
