// The networks each player's checks passed from, as the score server reads them at its start
// and keeps them in the store on every pass (see KnownNetworks in client_network.h).
#include "score_server.h"

#include <utility>

namespace ku_score_server {

namespace {

// The networks' key is kept beside a database file, never in it; a database in memory, or one
// named by a URI, gets a key of its own for the run.
bool NetworkKeyFor(const std::string& db, std::string* key, std::string* error) {
  if (db.empty() || db == ":memory:" || db.rfind("file:", 0) == 0) {
    if (MakeNetworkKey(key)) return true;
    *error = "no randomness for the networks' key";
    return false;
  }
  return ReadOrMakeNetworkKey(db + ".networks-key", key, error);
}

}  // namespace

bool ScoreServer::LoadKnownNetworks(const std::string& path, std::string* error) {
  std::string key;
  if (!NetworkKeyFor(path, &key, error)) return false;
  bool failed = false;
  const std::vector<std::string> known = store_.KnownNetworks(&failed);
  if (failed) {
    *error = "cannot read the known networks: " + store_.LastError();
    return false;
  }
  known_.SetKey(std::move(key));
  known_.Load(known);
  return true;
}

void ScoreServer::KeepNetwork(const std::string& name, const std::string& peer) {
  const std::string network = known_.KeyOf(name, peer);
  std::vector<std::string> dropped;
  const StoreResult kept = store_.KeepNetwork(name, network, KnownNetworks::kPerPlayer, &dropped);
  if (kept == StoreResult::Failed) {
    // The check passed all the same: only the next start forgets this network.
    const std::string kind = "storage error while keeping a network";
    LogRepeated(kind, peer, kind + ": " + store_.LastError());
  }
  if (kept != StoreResult::Done) return;
  known_.Forget(dropped);
  known_.Add(network);
}

}  // namespace ku_score_server
