// The score server's life (its store opened and closed, its accounts seeded), its log and the
// store's reads shared by the requests. The requests themselves are in score_protocol.cpp, the
// registration of new accounts in registration.cpp, the paces in check_paces.cpp, the checks'
// jobs and failures in password_checks.cpp, the players' networks in player_networks.cpp and
// the tables' replies in table_replies.cpp.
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
  names_.Clear();
  if (!store_.EachAccountName([this](const std::string& name) { names_.Add(name); })) {
    *error = "cannot read the accounts: " + store_.LastError();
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
  if (hash.empty() || store_.AddAccount(name, hash) != StoreResult::Done) return false;
  names_.Add(name);
  return true;
}

void ScoreServer::Log(const std::string& line) const {
  if (log_) log_(line);
}

void ScoreServer::LogRepeated(const std::string& kind, const std::string& peer,
                              const std::string& line) {
  repeats_.WriteFrom(kind, peer, line, log_);
}

std::string ScoreServer::StorageFailed(const std::string& peer, const std::string& doing) {
  LogStorageError(peer, doing);
  return Reply(503, "Scores cannot be stored now");
}

void ScoreServer::LogStorageError(const std::string& peer, const std::string& doing) {
  const std::string kind = "storage error while " + doing;
  LogRepeated(kind, peer, kind + ": " + store_.LastError());
}

std::string ScoreServer::LookUp(const std::string& peer, const std::string& name,
                                std::string* hash, bool* known, int64_t* account) {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  bool failed = false;
  *known = store_.FindAccount(name, hash, &failed, account);
  return failed ? StorageFailed(peer, "reading an account") : std::string();
}

}  // namespace ku_score_server
