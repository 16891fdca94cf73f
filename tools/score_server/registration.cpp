// The registration of new accounts: their limits (registration_limits.h), taken before the job
// when the name surely has no account and given back whenever no account is made, and the
// forgetting of accounts nobody used, which bounds what a registration flood over fresh networks
// can leave in the store without refusing anyone.
#include "score_server.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

#include "http_message.h"
#include "password_hash.h"

namespace ku_score_server {

namespace {

// Accounts unused for longer than limits_.unused_accounts_kept forgotten at each registration:
// more than the one it makes, so that those left over from a quiet day go too, and few enough
// for one short transaction.
constexpr int64_t kForgottenByAgePerRegistration = 8;

int64_t Seconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace

std::string ScoreServer::TakeRegistration(const std::string& peer, Check* check) {
  if (HasMarkupOrSeparator(check->c.name)) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": the name holds '<'");
    return Reply(400, "Name must not hold '<', '|' or a line break");
  }
  const RegistrationLimits::Full full = registration_limits_.Take(peer, &check->registration);
  return full == RegistrationLimits::Full::kNo ? std::string() : RegistrationRefusal(peer, full);
}

// Reached only when the name's account was looked for and not found. The room is most often
// taken before the job already; a name the serve loop took for one with an account (another
// worker made it and it was forgotten since, or two names share a keyed hash) takes it here.
std::string ScoreServer::Register(Check& check, std::string* stored_hash, bool* made) {
  const std::string& peer = check.peer;
  if (!check.registration.held()) {
    const std::string refusal = TakeRegistration(peer, &check);
    if (!refusal.empty()) return refusal;
  }
  const std::string hash = HashPassword(check.c.password, hash_cost_);
  if (hash.empty()) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": no password hash could be made");
    return Reply(503, "Accounts cannot be made now");
  }
  const std::lock_guard<std::mutex> lock(store_mutex_);
  ForgetUnusedAccounts();
  int64_t account = 0;
  const StoreResult added = store_.AddAccount(check.c.name, hash, Seconds(wall_clock_()), &account);
  if (added == StoreResult::Done) {
    check.registration.Kept();
    check.account = account;
    names_.Add(check.c.name);
    credentials_.Remember(check.c.name, check.c.password, account);
    KeepRegisteringNetwork(account, check.c.name, peer);
    if (made != nullptr) *made = true;
    return Reply(200, "Welcome!|" + motd_);
  }
  if (added == StoreResult::Failed ||
      !store_.FindAccount(check.c.name, stored_hash, nullptr, &check.account)) {
    return StorageFailed(peer, "storing a new account");
  }
  return std::string();
}

// The network is stored, so it is known after a restart, but not yet known here: the account's
// next check from it, even with a remembered password, then reaches the store and counts there
// as the account's use, which keeps it from being forgotten.
void ScoreServer::KeepRegisteringNetwork(int64_t account, const std::string& name,
                                         const std::string& peer) {
  const StoreResult kept =
      store_.KeepNetwork(account, known_.KeyOf(name, peer), KnownNetworks::kPerPlayer, nullptr,
                         /*used=*/false);
  if (kept == StoreResult::Failed) LogStorageError(peer, "keeping a network");
}

std::string ScoreServer::RegistrationRefusal(const std::string& peer,
                                             RegistrationLimits::Full full) {
  const RegistrationLimits::Figures& figures = registration_limits_.figures();
  const std::chrono::seconds wait = WholeSecondsUntil(registration_limits_.UntilRoom(full, peer));
  const bool network = full == RegistrationLimits::Full::kNetwork;
  LogOverLimit("registrations", RegistrationLimits::GroupOf(full, peer),
               network ? figures.per_network : figures.per_address, figures.window);
  return Reply(429,
               std::string("Too many new accounts from your ") +
                   (network ? "network" : "address") + "; try again later",
               wait);
}

void ScoreServer::ForgetUnusedAccounts() {
  const int64_t kept_hours = limits_.unused_accounts_kept.count() / 3600;
  const int64_t old = Forget(Seconds(wall_clock_() - limits_.unused_accounts_kept),
                             kForgottenByAgePerRegistration);
  if (old > 0) {
    LogRepeated("forgotten accounts", "the server",
                std::to_string(old) + " accounts unused for " + std::to_string(kept_hours) +
                    " h forgotten");
  }
  const auto bound = static_cast<int64_t>(limits_.unused_accounts);
  if (bound == 0) return;
  const int64_t unused = store_.CountUnused();
  if (unused < 0) return LogStorageError("the server", "counting unused accounts");
  // The account about to be made is one more: at the bound, a tenth of it goes at once, so
  // the next registrations forget none.
  if (unused < bound) return;
  const int64_t batch = std::max<int64_t>(1, bound / 10);
  const int64_t many = Forget(std::numeric_limits<int64_t>::max(), unused - bound + batch);
  if (many > 0) {
    LogRepeated("forgotten accounts over the bound", "the server",
                std::to_string(many) + " unused accounts forgotten, the oldest: the store keeps " +
                    std::to_string(bound) + " at most");
  }
}

int64_t ScoreServer::Forget(int64_t made_before, int64_t most) {
  Forgotten gone;
  // The remembered passwords go before the accounts do: a login answered from them meanwhile
  // would answer for an account about to be gone. Were the removal to fail, they only cost a
  // hash at the next login.
  const int64_t forgotten = store_.ForgetUnused(
      made_before, most,
      [this](const std::vector<int64_t>& accounts) { credentials_.Forget(accounts); }, &gone);
  if (forgotten < 0) {
    LogStorageError("the server", "forgetting unused accounts");
    return forgotten;
  }
  known_.Forget(gone.networks);
  precedence_.Forget(gone.networks);
  for (const std::string& name : gone.names) names_.Remove(name);
  return forgotten;
}

}  // namespace ku_score_server
