// The score server's protocol: the request paths of the game, its scrambled credentials, and the
// replies it reads. A refusal always says why in its body; the game itself only tells accepted
// logins ("Welcome!", "Password Correct") from everything else.
#include "score_server.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "client_network.h"
#include "engine/game_identity.h"
#include "http_message.h"
#include "password_hash.h"
#include "scores/scrambler.h"
#include "upload_record.h"

namespace ku_score_server {

namespace {

bool Starts(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The game's scrambled parameters are upper-case hexadecimal digits and nothing else.
bool IsScrambledText(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// What is wrong with a name or password, or the empty text when it may be used.
std::string FieldProblem(const std::string& what, const std::string& value, size_t max_length) {
  if (value.size() < kMinCredentialLength || value.size() > max_length) {
    return what + " must be " + std::to_string(kMinCredentialLength) + " to " +
           std::to_string(max_length) + " characters";
  }
  if (HasControlCharacter(value)) return what + " holds characters that are not allowed";
  return std::string();
}

std::string CredentialProblem(const std::string& name, const std::string& password) {
  const std::string problem = FieldProblem("Name", name, kMaxNameLength);
  return problem.empty() ? FieldProblem("Password", password, kMaxPasswordLength) : problem;
}

// Addresses of a network (or an IPv6 site) whose checks failed within a minute, from which its
// jobs stand behind.
constexpr size_t kFailingNetworkAddresses = 3;
// How long a failed check marks its address, its network and its name.
constexpr std::chrono::seconds kFailingFor{60};

// The networks' key is kept beside a database file, never in it; a database in memory, or one
// named by a URI, gets a key of its own for the run.
bool NetworkKeyFor(const std::string& db, std::string* key, std::string* error) {
  if (db.empty() || db == ":memory:" || Starts(db, "file:")) {
    if (MakeNetworkKey(key)) return true;
    *error = "no randomness for the networks' key";
    return false;
  }
  return ReadOrMakeNetworkKey(db + ".networks-key", key, error);
}

const char kManyFailures[] = "Too many failed logins for this name; try again later";
const char kBeingChecked[] =
    "A login for this name is already being checked; try again in a moment";
const char kNotLoggedIn[] = "Not logged in";

// A table id as the game writes it: an optional "-" and up to 10 digits, within 32 bits.
bool ReadTableId(const std::string& text, int* id) {
  const size_t digits_from = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= digits_from || text.size() - digits_from > 10) return false;
  for (size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const long long value = std::stoll(text);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *id = static_cast<int>(value);
  return true;
}

}  // namespace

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
  std::string key;
  if (!NetworkKeyFor(path, &key, error)) {
    store_.Close();
    return false;
  }
  bool failed = false;
  const std::vector<std::string> known = store_.KnownNetworks(&failed);
  if (failed) {
    *error = "cannot read the known networks: " + store_.LastError();
    store_.Close();
    return false;
  }
  known_.SetKey(std::move(key));
  known_.Load(known);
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

void ScoreServer::SetLimits(const ClientLimits& limits) {
  limits_ = limits;
  checks_.Configure(limits.checks, RefillEvery(limits.checks_window, limits.checks));
  failures_.Configure(limits.failures, limits.failure_every);
  registrations_.Configure(limits.registrations,
                           RefillEvery(limits.registrations_window, limits.registrations));
  network_registrations_.Configure(
      limits.network_registrations,
      RefillEvery(limits.registrations_window, limits.network_registrations));
}

void ScoreServer::Log(const std::string& line) const {
  if (log_) log_(line);
}

void ScoreServer::LogRepeated(const std::string& kind, const std::string& peer,
                              const std::string& line) {
  repeats_.WriteFrom(kind, peer, line, log_);
}

void ScoreServer::LogOverLimit(const std::string& what, const std::string& peer, size_t count,
                               std::chrono::milliseconds window) {
  LogRepeated(what, peer,
              what + " from " + peer + " over the limit of " + std::to_string(count) + " per " +
                  std::to_string(window.count() / 1000) + " s: refused with 429");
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

bool ScoreServer::ReadTable(int table, std::string* reply) {
  bool failed = false;
  const std::vector<BestRecord> records = store_.Table(table, kMaxTableRecords, &failed);
  if (failed) return false;
  std::string body;
  for (const BestRecord& r : records) body += r.record_line + "\r\n" + r.values_line + "\r\n";
  *reply = records.empty() ? NotFoundPage() : Reply(200, body);
  return true;
}

void ScoreServer::RefreshTable(int table) {
  std::string reply;
  // The record is stored: only the download lags until the next write to the table.
  if (!ReadTable(table, &reply)) {
    Log("storage error while reading table " + std::to_string(table) + ": " + store_.LastError());
    return;
  }
  const std::lock_guard<std::mutex> lock(tables_mutex_);
  table_replies_[table] = std::move(reply);
}

Routed ScoreServer::Route(const std::string& head, const std::string& peer) {
  const RequestLine request = ParseRequestLine(head);
  if (record_paths_) paths_.push_back(request.target);
  if (request.method.empty()) return {Reply(400, "Not an HTTP request"), {}};
  if (request.method != "GET") return {Reply(405, "Only GET requests are served"), {}};
  // The game's paths start with "/" and the client writes "GET /" before them: two slashes.
  const std::string& target = request.target;
  const std::string week = std::to_string(cv::GameWeek);
  const std::string login = "//mervane/login.php?week=" + week + "&input=";
  const std::string upload = "//mervane/scores.php?Week=" + week + "&Input=";
  const std::string tables = "//mervane/tables/" + week + "/";
  if (Starts(target, login)) return Login(target.substr(login.size()), peer);
  if (Starts(target, upload)) return Upload(target.substr(upload.size()), peer);
  if (Starts(target, tables) && target.size() > tables.size() + 4 &&
      target.compare(target.size() - 4, 4, ".txt") == 0) {
    return {TableReply(target.substr(tables.size(), target.size() - tables.size() - 4)), {}};
  }
  return {NotFoundPage(), {}};
}

std::string ScoreServer::Answer(const std::string& head, const std::string& peer) {
  Routed routed = Route(head, peer);
  return routed.job ? routed.job() : std::move(routed.reply);
}

// The parameter is the name, "|", the credential token (name "|" password under RegKey) and,
// for an upload, "|" and the record, all under the default key. The token's name must match.
bool ScoreServer::ReadCredentials(const std::string& input, Credentials* out) const {
  if (!IsScrambledText(input)) return false;
  const std::string outer = cv::Unscramble(input, default_key_);
  if (outer == cv::kScrambleFailed) return false;
  const size_t bar = outer.find('|');
  if (bar == std::string::npos) return false;
  out->name = outer.substr(0, bar);
  const size_t bar2 = outer.find('|', bar + 1);
  const std::string token =
      outer.substr(bar + 1, bar2 == std::string::npos ? bar2 : bar2 - bar - 1);
  out->rest = bar2 == std::string::npos ? std::string() : outer.substr(bar2 + 1);
  const std::string inner = cv::Unscramble(token, cv::RegKey);
  const size_t inner_bar = inner.find('|');
  if (inner == cv::kScrambleFailed || inner_bar == std::string::npos) return false;
  if (inner.substr(0, inner_bar) != out->name) return false;
  out->password = inner.substr(inner_bar + 1);
  return true;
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
  check->remembered = credentials_.Knows(c.name, c.password);
  check->returning = known_.Knows(known_.KeyOf(c.name, peer));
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

Routed ScoreServer::CheckJob(Check check, std::function<std::string(Check&)> work) {
  WorkerPool::Ticket ticket = TicketFor(check);
  // Held by pointer, as a job must be copyable and a reservation has one owner.
  auto held = std::make_shared<Check>(std::move(check));
  WorkerPool::Job job = [held, work = std::move(work)] {
    std::string reply = work(*held);
    // Before the reply goes: its client may try again the moment it reads it.
    held->failure.GiveBack();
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
  ticket.address_failing = failed_addresses_.Failing(check.peer);
  ticket.network_failing =
      NetworkFailing(NetworkOf(check.peer)) || NetworkFailing(SiteOf(check.peer));
  // The name's failures from elsewhere are a flood's, not its owner's at home.
  ticket.name_failing = !check.returning && failed_names_.Failing(check.c.name);
  return ticket;
}

bool ScoreServer::NetworkFailing(const std::string& network) {
  return failed_networks_.Failing(network);
}

void ScoreServer::NoteFailedCheck(const std::string& peer, const std::string& name) {
  failed_addresses_.Note(peer, peer);
  const std::string network = NetworkOf(peer);
  const std::string site = SiteOf(peer);
  failed_networks_.Note(network, peer);
  if (site != network) failed_networks_.Note(site, peer);
  if (!name.empty()) failed_names_.Note(name, peer);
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

bool ScoreServer::Verified(Check& check, const std::string& stored_hash) {
  if (PasswordMatches(check.c.password, stored_hash)) {
    check.failure.Passed();
    credentials_.Remember(check.c.name, check.c.password);
    const std::lock_guard<std::mutex> lock(store_mutex_);
    KeepNetwork(check.c.name, check.peer);
    return true;
  }
  NoteFailedCheck(check.peer, check.c.name);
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

Routed ScoreServer::Login(const std::string& input, const std::string& peer) {
  Credentials c;
  if (!ReadCredentials(input, &c)) return {Reply(400, "Bad login: the request does not read back"), {}};
  const std::string problem = CredentialProblem(c.name, c.password);
  if (!problem.empty()) return {Reply(400, problem), {}};
  Check check;
  const std::string refusal = TakePace(peer, c, &check);
  if (!refusal.empty()) return {refusal, {}, true};
  if (check.remembered && check.returning) {
    // Verified lately and accounts are never removed: no hash and no database needed.
    check.failure.Passed();
    return {Reply(200, "Password Correct|" + motd_), {}};
  }
  // A remembered password from a network new to the name still needs the database, to keep
  // the network: its ticket sends it to the database lane.
  return CheckJob(std::move(check), [this](Check& held) { return LoginJob(held); });
}

std::string ScoreServer::LoginJob(Check& check) {
  if (check.remembered) {
    check.failure.Passed();
    const std::lock_guard<std::mutex> lock(store_mutex_);
    KeepNetwork(check.c.name, check.peer);
    return Reply(200, "Password Correct|" + motd_);
  }
  std::string stored_hash;
  bool known = false;
  // An account that cannot be read now must not be taken for a new name.
  const std::string failed = LookUp(check.peer, check.c.name, &stored_hash, &known);
  if (!failed.empty()) return failed;
  if (!known) {
    // A new name cannot fail its password, unless another worker registered it a moment ago.
    const std::string registered = Register(check.peer, check.c, &stored_hash);
    if (!registered.empty()) return registered;
  }
  if (!Verified(check, stored_hash)) return Reply(403, "Password Incorrect");
  return Reply(200, "Password Correct|" + motd_);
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

Routed ScoreServer::Upload(const std::string& input, const std::string& peer) {
  Credentials c;
  // why goes to the client and the log, with note, when given, in the log only.
  const auto refuse = [&](int status, const std::string& why, const std::string& note = "") {
    LogRepeated("refused upload", peer, "refused upload from " + peer + ": " + why + note);
    return Routed{Reply(status, why), {}};
  };
  if (!ReadCredentials(input, &c)) return refuse(400, "Bad upload: the request does not read back");
  if (!CredentialProblem(c.name, c.password).empty()) return refuse(403, kNotLoggedIn);
  UploadedRecord record;
  std::string why;
  if (!ParseUploadRecord(c.rest, &record, &why)) return refuse(400, why);
  // Before any check or write: every table taken is one more reply kept in memory.
  if (!tables_.contains(record.table)) {
    const std::string table = std::to_string(record.table);
    return refuse(400, "Bad record: no such table", " (table " + table + ")");
  }
  Check check;
  const std::string refusal = TakePace(peer, c, &check);
  if (!refusal.empty()) return {refusal, {}, true};
  return CheckJob(std::move(check),
                  [this, record](Check& held) { return UploadJob(held, record); });
}

std::string ScoreServer::UploadJob(Check& check, const UploadedRecord& record) {
  if (check.remembered) {
    check.failure.Passed();
  } else {
    std::string stored_hash;
    bool known = false;
    const std::string failed = LookUp(check.peer, check.c.name, &stored_hash, &known);
    if (!failed.empty()) return failed;
    if (!known || !Verified(check, stored_hash)) {
      LogRepeated("refused upload", check.peer,
                  "refused upload from " + check.peer + ": not logged in as " +
                      Quoted(check.c.name));
      return Reply(403, kNotLoggedIn);
    }
  }
  const std::lock_guard<std::mutex> lock(store_mutex_);
  const StoreResult kept = store_.KeepBest(check.c.name, record.table, record.best);
  if (kept == StoreResult::Failed) return StorageFailed(check.peer, "storing an upload");
  if (check.remembered) KeepNetwork(check.c.name, check.peer);
  if (kept == StoreResult::Done) RefreshTable(record.table);
  ++uploads_;
  return Reply(200, kept == StoreResult::Done ? "Score received"
                                              : "Score received; your best stays higher");
}

std::string ScoreServer::TableReply(const std::string& id_text) {
  int id = 0;
  if (!ReadTableId(id_text, &id)) return NotFoundPage();
  const auto raw = raw_tables_.find(id);
  if (raw != raw_tables_.end()) return Reply(200, raw->second);
  const std::lock_guard<std::mutex> lock(tables_mutex_);
  // Only the game's tables are kept: any other id is answered as a table without records, which
  // the game reads as none.
  const auto kept = table_replies_.find(id);
  return kept == table_replies_.end() ? NotFoundPage() : kept->second;
}

}  // namespace ku_score_server
