// A password check's job, its failure reservation's last settling, and the marks that failed
// checks leave on an address, its network, its site and the name, from which later jobs stand
// behind in the hashing queue (see worker_pool.h).
#include "score_server.h"

#include <memory>
#include <utility>

#include "client_network.h"
#include "http_message.h"
#include "password_hash.h"

namespace ku_score_server {

Routed ScoreServer::CheckJob(Check check, std::function<std::string(Check&)> work) {
  WorkerPool::Ticket ticket = TicketFor(check);
  // Held by pointer, as a job must be copyable and a reservation has one owner.
  auto held = std::make_shared<Check>(std::move(check));
  WorkerPool::Job job = [held, work = std::move(work)] {
    std::string reply = work(*held);
    // Before the reply goes: its client may try again the moment it reads it.
    held->failure.GiveBack();
    held->registration.GiveBack();
    return reply;
  };
  return {std::string(), std::move(job), false, std::move(ticket)};
}

WorkerPool::Ticket ScoreServer::TicketFor(const Check& check) {
  WorkerPool::Ticket ticket;
  ticket.address = check.peer;
  ticket.returning = check.returning;
  // A remembered password hashes nothing, so it need not wait behind any hash.
  if (check.remembered) {
    ticket.lane = WorkerPool::Lane::Database;
    return ticket;
  }
  const Clock::time_point now = now_();
  ticket.address_failing = failed_addresses_.Failing(check.peer, now);
  ticket.network_failing = failed_networks_.Failing(NetworkOf(check.peer), now);
  ticket.site_failing = failed_networks_.Failing(SiteOf(check.peer), now);
  // The name's failures from elsewhere are a flood's, not its owner's at home.
  ticket.name_failing = !check.returning && failed_names_.Failing(check.c.name, now);
  return ticket;
}

bool ScoreServer::NetworkFailing(const std::string& network) {
  return failed_networks_.Failing(network, now_());
}

void ScoreServer::NoteFailedCheck(const std::string& peer, const std::string& name) {
  const Clock::time_point now = now_();
  failed_addresses_.Note(peer, peer, now);
  const std::string network = NetworkOf(peer);
  const std::string site = SiteOf(peer);
  failed_networks_.Note(network, peer, now);
  if (site != network) failed_networks_.Note(site, peer, now);
  if (!name.empty()) failed_names_.Note(name, peer, now);
}

bool ScoreServer::Verified(Check& check, const std::string& stored_hash, bool* gone) {
  *gone = false;
  if (PasswordMatches(check.c.password, stored_hash)) {
    check.failure.Passed();
    // Under the store's lock, so that the account cannot be forgotten between the two: kept
    // here it is used, and never forgotten from then on.
    const std::lock_guard<std::mutex> lock(store_mutex_);
    if (KeepNetwork(check.account, check.c.name, check.peer) == StoreResult::NoAccount) {
      *gone = true;
      return false;
    }
    credentials_.Remember(check.c.name, check.c.password, check.account);
    return true;
  }
  NoteFailedCheck(check.peer, check.c.name);
  // A wrong password from one of the name's own networks: that network's precedence for the
  // name ends, whoever there sent it.
  if (known_.Knows(check.network_key)) precedence_.End(check.network_key, now_());
  // The failure that used the last of the pair's room starts the slow pace: worth a line. Those
  // checked at the same time found no room and were refused before their hash.
  if (check.failure.Failed()) {
    LogRepeated("slowed name", check.peer,
                "failed logins for " + Quoted(check.c.name) + " from " + check.peer +
                    " over the limit of " + std::to_string(limits_.failures) +
                    ": slowed to one per " + std::to_string(limits_.failure_every.count() / 1000) +
                    " s");
  }
  return false;
}

}  // namespace ku_score_server
