// The three requests of the score server: login (ServerSend2), score upload (ServerSend) and
// table download (ServerGet). Each cleans the stored credentials, makes one HTTP exchange on a
// connection of its own and gives back the reply body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cv {

// Where the requests go: the configured host on port 80. Tests point it at a loopback server.
struct ScoreServerAddress {
  std::string host;
  int port = 80;
};
extern ScoreServerAddress ScoreServer;

// What the requests that speak for the player answer for a short user name or password.
inline constexpr std::string_view kWrongPassword = "WRONG PASSWORD";
inline constexpr size_t kMinCredentialLength = 4;

// The body of a reply text: the stretches between the first and second LF pair, the third and
// fourth, and so on.
std::string ReplyBody(const std::string& reply);

// Score upload; the argument is scrambled hexadecimal and goes into the query as it stands.
std::string ServerSend(const std::string& input);
// Login, which also registers a new name.
std::string ServerSend2(const std::string& input);
// Table download; the argument is the table id in decimal.
std::string ServerGet(const std::string& table);

// Field n-style splitting done once: the trimmed text cut at separator into all its fields, with
// the same fields SplitText gives (a text without the separator counts as fields 1 and 2).
// Field k of SplitText is element k-1; a field past the end is "-+-".
std::vector<std::string> SplitFields(std::string_view text, char separator);
// Field n (from 1) of a SplitFields result, "-+-" past the end.
const std::string& FieldOf(const std::vector<std::string>& fields, int n);

}  // namespace cv
