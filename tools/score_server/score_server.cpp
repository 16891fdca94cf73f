// The score server's protocol: the request paths of the game, its scrambled credentials, and the
// replies it reads. A refusal always says why in its body; the game itself only tells accepted
// logins ("Welcome!", "Password Correct") from everything else.
#include "score_server.h"

#include <cstdint>
#include <cstdio>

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

ScoreServer::ScoreServer() {
  // The default key is derived once here, so serving never touches the shared one.
  cv::Scramble("", "");
  default_key_ = cv::GameUniqueKey;
  log_ = [](const std::string& line) { std::fprintf(stderr, "score_server: %s\n", line.c_str()); };
  SetLimits(ClientLimits());
}

bool ScoreServer::Open(const std::string& path, std::string* error) {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  return store_.Open(path, error);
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
  const auto every = [](std::chrono::milliseconds window, size_t count) {
    return count == 0 ? window : window / static_cast<int64_t>(count);
  };
  checks_.Configure(limits.checks, every(limits.checks_window, limits.checks));
  failures_.Configure(limits.failures, limits.failure_every);
  registrations_.Configure(limits.registrations,
                           every(limits.registrations_window, limits.registrations));
}

void ScoreServer::Log(const std::string& line) const {
  if (log_) log_(line);
}

void ScoreServer::LogOverLimit(const std::string& what, const std::string& peer, size_t count,
                               std::chrono::milliseconds window) const {
  Log(what + " from " + peer + " over the limit of " + std::to_string(count) + " per " +
      std::to_string(window.count() / 1000) + " s: refused with 429");
}

std::string ScoreServer::StorageFailed(const std::string& doing) {
  Log("storage error while " + doing + ": " + store_.LastError());
  return Reply(503, "Scores cannot be stored now");
}

std::string ScoreServer::LookUp(const std::string& name, std::string* hash, bool* known) {
  const std::lock_guard<std::mutex> lock(store_mutex_);
  bool failed = false;
  *known = store_.FindAccount(name, hash, &failed);
  return failed ? StorageFailed("reading an account") : std::string();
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

std::string ScoreServer::CheckPace(const std::string& peer, const std::string& name) {
  // The name cannot hold a "|" (it ends at the first), so the key names one pair.
  if (!failures_.HasRoom(peer + "|" + name)) {
    return Reply(429, "Too many failed logins for this name; try again later");
  }
  const RateLimit::Taken taken = checks_.Take(peer);
  if (taken.ok) return std::string();
  if (taken.first_refusal) LogOverLimit("password checks", peer, limits_.checks, limits_.checks_window);
  return Reply(429, "Too many logins from your address; try again later");
}

bool ScoreServer::Verified(const std::string& peer, const std::string& name,
                           const std::string& password, const std::string& stored_hash) {
  const std::string key = peer + "|" + name;
  if (PasswordMatches(password, stored_hash)) {
    failures_.Forget(key);
    return true;
  }
  // The failure that used the last of the pair's room starts the slow pace: worth a line. Those
  // hashed at the same time that find no room left write nothing more.
  if (failures_.Take(key).ok && !failures_.HasRoom(key)) {
    Log("failed logins for \"" + name + "\" from " + peer + " over the limit of " +
        std::to_string(limits_.failures) + ": slowed to one per " +
        std::to_string(limits_.failure_every.count() / 1000) + " s");
  }
  return false;
}

Routed ScoreServer::Login(const std::string& input, const std::string& peer) {
  Credentials c;
  if (!ReadCredentials(input, &c)) return {Reply(400, "Bad login: the request does not read back"), {}};
  const std::string problem = CredentialProblem(c.name, c.password);
  if (!problem.empty()) return {Reply(400, problem), {}};
  const std::string refusal = CheckPace(peer, c.name);
  if (!refusal.empty()) return {refusal, {}, true};
  return {std::string(), [this, peer, c] { return LoginJob(peer, c); }};
}

std::string ScoreServer::LoginJob(const std::string& peer, const Credentials& c) {
  std::string stored_hash;
  bool known = false;
  // An account that cannot be read now must not be taken for a new name.
  const std::string failed = LookUp(c.name, &stored_hash, &known);
  if (!failed.empty()) return failed;
  if (!known) {
    // A name the server does not know yet is registered by its first login.
    if (HasMarkupOrSeparator(c.name)) {
      Log("refused registration from " + peer + ": the name holds '<'");
      return Reply(400, "Name must not hold '<', '|' or a line break");
    }
    const RateLimit::Taken taken = registrations_.Take(peer);
    if (!taken.ok) {
      if (taken.first_refusal) {
        LogOverLimit("registrations", peer, limits_.registrations, limits_.registrations_window);
      }
      return Reply(429, "Too many new accounts from your address; try again later");
    }
    const std::string hash = HashPassword(c.password, hash_cost_);
    if (hash.empty()) {
      Log("refused registration from " + peer + ": no password hash could be made");
      return Reply(503, "Accounts cannot be made now");
    }
    const std::lock_guard<std::mutex> lock(store_mutex_);
    const StoreResult added = store_.AddAccount(c.name, hash);
    if (added == StoreResult::Done) return Reply(200, "Welcome!|" + motd_);
    // Unchanged: another worker registered the same name a moment ago.
    if (added == StoreResult::Failed || !store_.FindAccount(c.name, &stored_hash)) {
      return StorageFailed("storing a new account");
    }
  }
  if (!Verified(peer, c.name, c.password, stored_hash)) return Reply(403, "Password Incorrect");
  return Reply(200, "Password Correct|" + motd_);
}

Routed ScoreServer::Upload(const std::string& input, const std::string& peer) {
  Credentials c;
  const auto refuse = [&](int status, const std::string& why) {
    Log("refused upload from " + peer + ": " + why);
    return Routed{Reply(status, why), {}};
  };
  if (!ReadCredentials(input, &c)) return refuse(400, "Bad upload: the request does not read back");
  if (!CredentialProblem(c.name, c.password).empty()) return refuse(403, "Not logged in");
  UploadedRecord record;
  std::string why;
  if (!ParseUploadRecord(c.rest, &record, &why)) return refuse(400, why);
  const std::string refusal = CheckPace(peer, c.name);
  if (!refusal.empty()) return {refusal, {}, true};
  return {std::string(), [this, peer, c, record]() -> std::string {
            std::string stored_hash;
            bool known = false;
            const std::string failed = LookUp(c.name, &stored_hash, &known);
            if (!failed.empty()) return failed;
            if (!known || !Verified(peer, c.name, c.password, stored_hash)) {
              Log("refused upload from " + peer + ": not logged in as \"" + c.name + "\"");
              return Reply(403, "Not logged in");
            }
            const std::lock_guard<std::mutex> lock(store_mutex_);
            const StoreResult kept = store_.KeepBest(c.name, record.table, record.best);
            if (kept == StoreResult::Failed) return StorageFailed("storing an upload");
            ++uploads_;
            return Reply(200, kept == StoreResult::Done ? "Score received"
                                                        : "Score received; your best stays higher");
          }};
}

std::string ScoreServer::TableReply(const std::string& id_text) {
  int id = 0;
  if (!ReadTableId(id_text, &id)) return NotFoundPage();
  const auto raw = raw_tables_.find(id);
  if (raw != raw_tables_.end()) return Reply(200, raw->second);
  std::vector<BestRecord> records;
  {
    const std::lock_guard<std::mutex> lock(store_mutex_);
    records = store_.Table(id, kMaxTableRecords);
  }
  if (records.empty()) return NotFoundPage();
  std::string body;
  for (const BestRecord& r : records) body += r.record_line + "\r\n" + r.values_line + "\r\n";
  return Reply(200, body);
}

}  // namespace ku_score_server
