// The score server's protocol: the request paths of the game, its scrambled credentials, and the
// replies it reads. A refusal always says why in its body; the game itself only tells accepted
// logins ("Welcome!", "Password Correct") from everything else.
#include "score_server.h"

#include <utility>

#include "engine/game_identity.h"
#include "http_message.h"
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

const char kNotLoggedIn[] = "Not logged in";

}  // namespace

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

Routed ScoreServer::Login(const std::string& input, const std::string& peer) {
  Credentials c;
  if (!ReadCredentials(input, &c)) return {Reply(400, "Bad login: the request does not read back"), {}};
  const std::string problem = CredentialProblem(c.name, c.password);
  if (!problem.empty()) return {Reply(400, problem), {}};
  Check check;
  const std::string refusal = TakePace(peer, c, &check);
  if (!refusal.empty()) return {refusal, {}, true};
  if (check.remembered && check.returning) {
    // Verified lately for an account that has passed a check from this network since it was
    // made, so one that is used and never forgotten (forgetting an account forgets what is
    // remembered for it first): no hash and no database needed.
    check.failure.Passed();
    return {Reply(200, "Password Correct|" + motd_), {}};
  }
  const std::string refused = TakeRoomIfNew(&check);
  if (!refused.empty()) return {refused, {}, true};
  // A remembered password from a network new to the name still needs the database, to keep
  // the network: its ticket sends it to the database lane.
  return CheckJob(std::move(check), [this](Check& held) { return LoginJob(held); });
}

std::string ScoreServer::TakeRoomIfNew(Check* check) {
  if (check->remembered || names_.MayHave(check->c.name) || HasMarkupOrSeparator(check->c.name)) {
    return std::string();
  }
  // A registration: over its limits it is refused here, after the refusal's pause, and costs
  // neither a worker nor the database. (A name that may not be used is told so by its job, at
  // once, as before.)
  return TakeRegistration(check->peer, check);
}

namespace {

// A password that matched an account forgotten while it was checked: the name may be free
// again, which the next try finds out.
std::string AccountGone() { return Reply(503, "The account is being changed; try again in a moment"); }

}  // namespace

std::string ScoreServer::LoginJob(Check& check) {
  if (check.remembered) {
    const std::lock_guard<std::mutex> lock(store_mutex_);
    if (KeepNetwork(check.account, check.c.name, check.peer) == StoreResult::NoAccount) {
      return AccountGone();
    }
    check.failure.Passed();
    return Reply(200, "Password Correct|" + motd_);
  }
  std::string stored_hash;
  bool known = false;
  // An account that cannot be read now must not be taken for a new name.
  const std::string failed =
      LookUp(check.peer, check.c.name, &stored_hash, &known, &check.account);
  if (!failed.empty()) return failed;
  if (!known) {
    // A new name cannot fail its password, unless another worker registered it a moment ago.
    const std::string registered = Register(check, &stored_hash, nullptr);
    if (!registered.empty()) return registered;
  }
  bool gone = false;
  if (!Verified(check, stored_hash, &gone)) {
    return gone ? AccountGone() : Reply(403, "Password Incorrect");
  }
  return Reply(200, "Password Correct|" + motd_);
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
  // The game logs in once a session and drops the upload's reply: an upload of a free name makes
  // its account as that login would have, under the same limits, or its records would be lost.
  const std::string refused = TakeRoomIfNew(&check);
  if (!refused.empty()) return {refused, {}, true};
  return CheckJob(std::move(check),
                  [this, record](Check& held) { return UploadJob(held, record); });
}

std::string ScoreServer::UploadJob(Check& check, const UploadedRecord& record) {
  const auto not_logged_in = [&] {
    LogRepeated("refused upload", check.peer,
                "refused upload from " + check.peer + ": not logged in as " +
                    Quoted(check.c.name));
    return Reply(403, kNotLoggedIn);
  };
  // A second round only for a remembered account that went before the job stored its record:
  // its name may be free again, and then the upload makes it anew as a login would.
  for (int round = 0;; ++round) {
    if (check.remembered) {
      check.failure.Passed();
    } else {
      std::string stored_hash;
      bool known = false;
      const std::string failed =
          LookUp(check.peer, check.c.name, &stored_hash, &known, &check.account);
      if (!failed.empty()) return failed;
      bool made = false;
      if (!known) {
        // A refusal, or the empty text when another worker registered the name a moment ago.
        const std::string registered = Register(check, &stored_hash, &made);
        if (!made && !registered.empty()) return registered;
      }
      bool gone = false;
      if (!made && !Verified(check, stored_hash, &gone)) {
        if (gone && round == 0) continue;
        return not_logged_in();
      }
    }
    const std::lock_guard<std::mutex> lock(store_mutex_);
    // Into the account the password was verified for, or none: a record is never answered as
    // received unless it, or a better one, is stored there.
    const StoreResult kept = store_.KeepBest(check.account, record.table, record.best);
    if (kept == StoreResult::Failed) return StorageFailed(check.peer, "storing an upload");
    if (kept == StoreResult::NoAccount) {
      if (round > 0 || !check.remembered) return not_logged_in();
      check.remembered = false;
      continue;
    }
    if (check.remembered) KeepNetwork(check.account, check.c.name, check.peer);
    if (kept == StoreResult::Done) RefreshTable(record.table);
    ++uploads_;
    return Reply(200, kept == StoreResult::Done ? "Score received"
                                                : "Score received; your best stays higher");
  }
}

}  // namespace ku_score_server
