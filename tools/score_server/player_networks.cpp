// The networks each player's checks passed from, as the score server reads them at its start
// and keeps them in the store on every pass (see KnownNetworks in client_network.h).
#include "score_server.h"

#include <utility>

namespace ku_score_server {

namespace {

// The networks' key is kept beside a database file, never in it; a database in memory, or one
// named by a URI, gets a key of its own for the run.
// *note says what was changed about the key file, for the log.
bool NetworkKeyFor(const std::string& db, std::string* key, std::string* error,
                   std::string* note) {
  if (db.empty() || db == ":memory:" || db.rfind("file:", 0) == 0) {
    MakeNetworkKey(key);
    return true;
  }
  return ReadOrMakeNetworkKey(db + ".networks-key", key, error, note);
}

}  // namespace

bool ScoreServer::LoadKnownNetworks(const std::string& path, std::string* error) {
  std::string key;
  std::string note;
  if (!NetworkKeyFor(path, &key, error, &note)) return false;
  if (!note.empty()) Log(note);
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

StoreResult ScoreServer::KeepNetwork(int64_t account, const std::string& name,
                                     const std::string& peer) {
  const std::string network = known_.KeyOf(name, peer);
  std::vector<std::string> dropped;
  const StoreResult kept =
      store_.KeepNetwork(account, network, KnownNetworks::kPerPlayer, &dropped);
  if (kept == StoreResult::Failed) {
    // The check passed all the same: only the next start forgets this network.
    LogStorageError(peer, "keeping a network");
  }
  if (kept != StoreResult::Done) return kept;
  known_.Forget(dropped);
  known_.Add(network);
  return kept;
}

}  // namespace ku_score_server
