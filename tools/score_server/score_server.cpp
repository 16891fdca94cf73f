// The score server's life (its store opened and closed, its accounts seeded), its log, the
// store's reads shared by the requests, and the registration of new accounts with their limits
// per address and per network. The requests themselves are in score_protocol.cpp, the paces in
// check_paces.cpp, the checks' jobs and failures in password_checks.cpp, the players' networks
// in player_networks.cpp and the tables' replies in table_replies.cpp.
#include "score_server.h"

#include <cstdint>
#include <utility>

#include "client_network.h"
#include "http_message.h"
#include "password_hash.h"
#include "scores/scrambler.h"

namespace ku_score_server {

ScoreServer::ScoreServer()
    : failed_addresses_(1, kFailingFor),
      failed_networks_(kFailingNetworkAddresses, kFailingFor),
      failed_names_(1, kFailingFor) {
  // The default key is derived once here, so serving never touches the shared one.
  cv::Scramble("", "");
  default_key_ = cv::GameUniqueKey;
  SetLimits(ClientLimits());
}

bool ScoreServer::Open(const std::string& path, std::string* error) {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  std::string note;
  if (!store_.Open(path, error, &note)) return false;
  if (!note.empty()) Log(note);
  std::map<int, std::string> replies;
  int64_t other_tables = 0, other_records = 0;
  bool read = store_.CountOtherTables(tables_, &other_tables, &other_records);
  for (auto id = tables_.begin(); read && id != tables_.end(); ++id) {
    read = ReadTable(*id, &replies[*id]);
  }
  if (!read) {
    *error = "cannot read the tables: " + store_.LastError();
    store_.Close();
    return false;
  }
  if (!LoadKnownNetworks(path, error)) {
    store_.Close();
    return false;
  }
  if (other_tables > 0) {
    Log("the database holds " + std::to_string(other_tables) + " tables (" +
        std::to_string(other_records) +
        " records) that are none of the game's: kept in the file, neither read nor served");
  }
  const std::lock_guard<std::mutex> tables_lock(tables_mutex_);
  table_replies_ = std::move(replies);
  return true;
}

void ScoreServer::Close() {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  store_.Close();
}

bool ScoreServer::AddAccount(const std::string& name, const std::string& password) {
  const std::string hash = HashPassword(password, hash_cost_);
  const std::lock_guard<std::mutex> lock(store_mutex_);
  return !hash.empty() && store_.AddAccount(name, hash) == StoreResult::Done;
}

void ScoreServer::Log(const std::string& line) const {
  if (log_) log_(line);
}

void ScoreServer::LogRepeated(const std::string& kind, const std::string& peer,
                              const std::string& line) {
  repeats_.WriteFrom(kind, peer, line, log_);
}

std::string ScoreServer::StorageFailed(const std::string& peer, const std::string& doing) {
  const std::string kind = "storage error while " + doing;
  LogRepeated(kind, peer, kind + ": " + store_.LastError());
  return Reply(503, "Scores cannot be stored now");
}

std::string ScoreServer::LookUp(const std::string& peer, const std::string& name,
                                std::string* hash, bool* known) {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  bool failed = false;
  *known = store_.FindAccount(name, hash, &failed);
  return failed ? StorageFailed(peer, "reading an account") : std::string();
}

// The reply to a registration, or the empty text when another worker registered the name a
// moment ago (then *stored_hash is that account's).
std::string ScoreServer::Register(const std::string& peer, const Credentials& c,
                                  std::string* stored_hash) {
  if (HasMarkupOrSeparator(c.name)) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": the name holds '<'");
    return Reply(400, "Name must not hold '<', '|' or a line break");
  }
  // The network's room is taken first and given back when the address has none, so that one
  // address over its own limit never uses up its neighbours' room.
  const std::string network = SiteOf(peer);
  if (!network_registrations_.Take(network).ok) {
    LogOverLimit("registrations", network, limits_.network_registrations,
                 limits_.registrations_window);
    return Reply(429, "Too many new accounts from your network; try again later",
                 WholeSecondsUntil(network_registrations_.UntilRoom(network)));
  }
  if (!registrations_.Take(peer).ok) {
    network_registrations_.GiveBack(network);
    LogOverLimit("registrations", peer, limits_.registrations, limits_.registrations_window);
    return Reply(429, "Too many new accounts from your address; try again later",
                 WholeSecondsUntil(registrations_.UntilRoom(peer)));
  }
  const std::string hash = HashPassword(c.password, hash_cost_);
  if (hash.empty()) {
    LogRepeated("refused registration", peer,
                "refused registration from " + peer + ": no password hash could be made");
    return Reply(503, "Accounts cannot be made now");
  }
  const std::lock_guard<std::mutex> lock(store_mutex_);
  const StoreResult added = store_.AddAccount(c.name, hash);
  if (added == StoreResult::Done) {
    credentials_.Remember(c.name, c.password);
    KeepNetwork(c.name, peer);
    return Reply(200, "Welcome!|" + motd_);
  }
  if (added == StoreResult::Failed || !store_.FindAccount(c.name, stored_hash)) {
    return StorageFailed(peer, "storing a new account");
  }
  return std::string();
}

}  // namespace ku_score_server
