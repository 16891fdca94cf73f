// The score server's answers to the game's three requests (login or registration, table
// download, score upload), kept in a ScoreStore. Answer turns one request head into the whole
// reply; serve_loop.h carries heads and replies over the network.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "password_hash.h"
#include "score_store.h"

namespace ku_score_server {

// Bounds on what a request may carry. Names and passwords shorter than the game's own minimum
// never come from the game; longer ones than these are refused with a message saying so.
inline constexpr size_t kMinCredentialLength = 4;
inline constexpr size_t kMaxNameLength = 32;
inline constexpr size_t kMaxPasswordLength = 64;
inline constexpr size_t kMaxRecordNameLength = 64;
// An online table holds at most this many records, as the game reads at most that many.
inline constexpr int kMaxTableRecords = 30;

class ScoreServer {
 public:
  ScoreServer();

  // Opens the database at path (":memory:" for a private one); false with *error set.
  bool Open(const std::string& path, std::string* error);
  void Close() { store_.Close(); }

  // An account known from the start, for tests and for seeding a server.
  bool AddAccount(const std::string& name, const std::string& password);
  // A table's text served as it stands, in place of the records the uploads made.
  void SetTableText(int table, const std::string& text) { raw_tables_[table] = text; }
  void SetMessageOfTheDay(const std::string& lines) { motd_ = lines; }
  // The work factor of the password hashes made from now on (see password_hash.h).
  void SetHashCost(int cost) { hash_cost_ = cost; }
  // Keeps every request target in paths(), for tests; off by default, so a long-running server
  // does not grow.
  void RecordPaths(bool on) { record_paths_ = on; }
  const std::vector<std::string>& paths() const { return paths_; }
  // Well-formed uploads of a logged-in player, whether or not they beat the stored best.
  int uploads() const { return uploads_; }

  // The whole reply to one complete request head.
  std::string Answer(const std::string& head);

 private:
  struct Credentials {
    std::string name, password, rest;
  };
  bool ReadCredentials(const std::string& input, Credentials* out) const;
  std::string Login(const std::string& input);
  std::string Upload(const std::string& input);
  std::string TableReply(const std::string& id_text);

  ScoreStore store_;
  std::string default_key_;
  std::map<int, std::string> raw_tables_;
  std::string motd_ = "Welcome to the Kestrow Up tables.\nGood luck!";
  int hash_cost_ = kDefaultHashCost;
  bool record_paths_ = false;
  std::vector<std::string> paths_;
  int uploads_ = 0;
};

}  // namespace ku_score_server
