// The little of HTTP/1.0 the score server speaks: where a request head ends, its method and
// target, and whole replies (status line, headers, empty line, body).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ku_score_server {

// The offset just past the empty line that ends the head in received, or npos while it is not
// complete. Lines end with LF, with or without a CR before it (the game sends LF alone).
size_t HeadEnd(const std::string& received);

struct RequestLine {
  std::string method;
  std::string target;
};
// The last address of the last X-Forwarded-For line of head (the one the nearest proxy
// appended), or an empty text when there is none or it is not a numeric IPv4 or IPv6 address.
std::string LastForwardedFor(const std::string& head);

// The first line of head split at its spaces; an empty method when the line has no target.
RequestLine ParseRequestLine(const std::string& head);

// How long a client refused for being busy or over a limit is asked to wait when the server
// cannot tell better: about what a few hashes ahead of it take.
inline constexpr std::chrono::seconds kDefaultRetryAfter{1};

// A whole reply. The body must hold no empty line: the game's reader ends the body there. A 429
// or 503 also tells how long to wait before trying again (Retry-After): retry_after, or
// kDefaultRetryAfter; never less than a second.
std::string Reply(int status, const std::string& body);
std::string Reply(int status, const std::string& body, std::chrono::seconds retry_after);
// wait in whole seconds, rounded up, at least 1: what Retry-After says for it.
std::chrono::seconds WholeSecondsUntil(std::chrono::steady_clock::duration wait);
// The page of a missing table: the game reads any body with a markup head as "no table".
std::string NotFoundPage();

}  // namespace ku_score_server
