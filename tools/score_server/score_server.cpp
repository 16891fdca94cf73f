// The score server's protocol: the request paths of the game, its scrambled credentials, and the
// replies it reads. A refusal always says why in its body; the game itself only tells accepted
// logins ("Welcome!", "Password Correct") from everything else.
#include "score_server.h"

#include <cstdint>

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
}

bool ScoreServer::Open(const std::string& path, std::string* error) {
  return store_.Open(path, error);
}

bool ScoreServer::AddAccount(const std::string& name, const std::string& password) {
  const std::string hash = HashPassword(password, hash_cost_);
  return !hash.empty() && store_.AddAccount(name, hash) == StoreResult::Done;
}

std::string ScoreServer::Answer(const std::string& head) {
  const RequestLine request = ParseRequestLine(head);
  if (record_paths_) paths_.push_back(request.target);
  if (request.method.empty()) return Reply(400, "Not an HTTP request");
  if (request.method != "GET") return Reply(405, "Only GET requests are served");
  // The game's paths start with "/" and the client writes "GET /" before them: two slashes.
  const std::string& target = request.target;
  const std::string week = std::to_string(cv::GameWeek);
  const std::string login = "//mervane/login.php?week=" + week + "&input=";
  const std::string upload = "//mervane/scores.php?Week=" + week + "&Input=";
  const std::string tables = "//mervane/tables/" + week + "/";
  if (Starts(target, login)) return Login(target.substr(login.size()));
  if (Starts(target, upload)) return Upload(target.substr(upload.size()));
  if (Starts(target, tables) && target.size() > tables.size() + 4 &&
      target.compare(target.size() - 4, 4, ".txt") == 0) {
    return TableReply(target.substr(tables.size(), target.size() - tables.size() - 4));
  }
  return NotFoundPage();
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

std::string ScoreServer::Login(const std::string& input) {
  Credentials c;
  if (!ReadCredentials(input, &c)) return Reply(400, "Bad login: the request does not read back");
  const std::string problem = CredentialProblem(c.name, c.password);
  if (!problem.empty()) return Reply(400, problem);
  std::string stored_hash;
  if (!store_.FindAccount(c.name, &stored_hash)) {
    // A name the server does not know yet is registered by its first login.
    const std::string hash = HashPassword(c.password, hash_cost_);
    if (hash.empty()) return Reply(503, "Accounts cannot be made now");
    const StoreResult added = store_.AddAccount(c.name, hash);
    if (added == StoreResult::Done) return Reply(200, "Welcome!|" + motd_);
    if (added == StoreResult::Failed || !store_.FindAccount(c.name, &stored_hash)) {
      return Reply(503, "Accounts cannot be stored now");
    }
  }
  if (!PasswordMatches(c.password, stored_hash)) return Reply(403, "Password Incorrect");
  return Reply(200, "Password Correct|" + motd_);
}

std::string ScoreServer::Upload(const std::string& input) {
  Credentials c;
  if (!ReadCredentials(input, &c)) return Reply(400, "Bad upload: the request does not read back");
  std::string stored_hash;
  if (!CredentialProblem(c.name, c.password).empty() || !store_.FindAccount(c.name, &stored_hash) ||
      !PasswordMatches(c.password, stored_hash)) {
    return Reply(403, "Not logged in");
  }
  UploadedRecord record;
  std::string why;
  if (!ParseUploadRecord(c.rest, &record, &why)) return Reply(400, why);
  const StoreResult kept = store_.KeepBest(c.name, record.table, record.best);
  if (kept == StoreResult::Failed) return Reply(503, "Scores cannot be stored now");
  ++uploads_;
  return Reply(200, kept == StoreResult::Done ? "Score received"
                                              : "Score received; your best stays higher");
}

std::string ScoreServer::TableReply(const std::string& id_text) {
  int id = 0;
  if (!ReadTableId(id_text, &id)) return NotFoundPage();
  const auto raw = raw_tables_.find(id);
  if (raw != raw_tables_.end()) return Reply(200, raw->second);
  const std::vector<BestRecord> records = store_.Table(id, kMaxTableRecords);
  if (records.empty()) return NotFoundPage();
  std::string body;
  for (const BestRecord& r : records) body += r.record_line + "\r\n" + r.values_line + "\r\n";
  return Reply(200, body);
}

}  // namespace ku_score_server
