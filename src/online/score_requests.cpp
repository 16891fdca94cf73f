// The score server requests and the reply body scan. Paths carry only the game number, decimal
// table ids and scrambled upper-case hexadecimal; anything else is refused before it reaches the
// request line, since the HTTP client puts a path on the wire as it stands.
#include "online/score_requests.h"

#include <array>

#include "engine/game_identity.h"
#include "engine/utilities.h"
#include "game_config.h"
#include "online/credential_cleaning.h"
#include "online/http_client.h"
#include "scores/score_file.h"

namespace cv {

ScoreServerAddress ScoreServer{config::kScoreServerHost, kHttpPort};

namespace {

// Only these may stand in a request argument; a scrambled text and a table id always qualify.
bool SafeArgument(const std::string& text, bool allow_minus) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
                    (allow_minus && c == '-' && i == 0);
    if (!ok) return false;
  }
  return true;
}

std::string Exchange(const std::string& path) {
  Thttp client;
  std::string reply;
  if (client.Open(ScoreServer.host, 0, ScoreServer.port) == 1) reply = client.Get(path);
  client.Close();
  return ReplyBody(reply);
}

bool CredentialsTooShort() {
  return RegName.size() < kMinCredentialLength || RegPass.size() < kMinCredentialLength;
}

}  // namespace

std::string ReplyBody(const std::string& reply) {
  std::string body;
  bool inside = false;
  const size_t n = reply.size();
  for (size_t p = 0; p < n; ++p) {
    if (p + 1 < n && reply[p] == '\n' && reply[p + 1] == '\n') {
      inside = !inside;
      p += 2;
    }
    if (inside && p < n) body += reply[p];
  }
  return body;
}

std::string ServerSend(const std::string& input) {
  CleanCredentials();
  if (CredentialsTooShort()) return std::string(kWrongPassword);
  if (!SafeArgument(input, false)) return "";
  return Exchange("/mervane/scores.php?Week=" + std::to_string(GameWeek) + "&Input=" + input);
}

std::string ServerSend2(const std::string& input) {
  CleanCredentials();
  if (CredentialsTooShort()) return std::string(kWrongPassword);
  if (!SafeArgument(input, false)) return "";
  return Exchange("/mervane/login.php?week=" + std::to_string(GameWeek) + "&input=" + input);
}

std::string ServerGet(const std::string& table) {
  CleanCredentials();
  if (table.empty() || !SafeArgument(table, true)) return "";
  return Exchange("/mervane/tables/" + std::to_string(GameWeek) + "/" + table + ".txt");
}

std::vector<std::string> SplitFields(std::string_view text, char separator) {
  const std::string whole = Trim(text);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t at = whole.find(separator, start);
    if (at == std::string::npos) {
      fields.push_back(whole.substr(start));
      break;
    }
    fields.push_back(whole.substr(start, at - start));
    start = at + 1;
  }
  // Without any separator the whole text is field 1 and field 2 as well.
  if (fields.size() == 1) fields.push_back(fields.front());
  return fields;
}

const std::string& FieldOf(const std::vector<std::string>& fields, int n) {
  static const std::string missing(kMissingField);
  if (n < 1 || static_cast<size_t>(n) > fields.size()) return missing;
  return fields[static_cast<size_t>(n) - 1];
}

}  // namespace cv
