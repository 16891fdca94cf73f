// HTTP/1.0 request heads and replies for the score server.
#include "http_message.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "ip_address.h"

namespace ku_score_server {

namespace {

const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  // A status with no phrase of its own here still names its class rightly.
  if (status >= 200 && status < 300) return "Success";
  if (status >= 400 && status < 500) return "Client Error";
  return "Server Error";
}

// A refusal that asks the client to come back says when; the others need no such line.
bool AsksForRetry(int status) { return status == 429 || status == 503; }

std::string WholeReply(int status, const char* content_type, const std::string& body,
                       std::chrono::seconds retry_after) {
  // Content-Length counts the body's bytes alone, and the empty line that ends the head is added
  // after the optional Retry-After.
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " + ReasonOf(status) +
                     "\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
                     std::to_string(body.size());
  if (AsksForRetry(status)) {
    head += "\r\nRetry-After: " + std::to_string(std::max<int64_t>(1, retry_after.count()));
  }
  return head + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

size_t HeadEnd(const std::string& received) {
  // Each LF is tested as the end of a line followed by an empty one, either LF or CR LF. For "GET
  // /\n\n" the LF at 5 matches and 7 is returned; with CR LF endings the LF at 6 matches and gives
  // 9. When the following bytes have not arrived yet, neither test passes and the caller gets
  // npos.
  for (size_t at = received.find('\n'); at != std::string::npos;
       at = received.find('\n', at + 1)) {
    if (at + 1 < received.size() && received[at + 1] == '\n') return at + 2;
    if (at + 2 < received.size() && received[at + 1] == '\r' && received[at + 2] == '\n') {
      return at + 3;
    }
  }
  return std::string::npos;
}

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because tolower is undefined for negative values, which a plain
           // char above 127 can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool NumericAddress(const std::string& text) {
  IpAddress parsed;
  return ParseAddress(text, &parsed);
}

}  // namespace

// Later header lines overwrite earlier ones, and only the text after the last comma is used, since
// entries before it may be whatever the sender claimed. If that last entry is not numeric the
// result is empty; there is no falling back to an earlier one.
std::string LastForwardedFor(const std::string& head) {
  std::string value;
  bool found = false;
  // The request line is skipped: only header lines name a header.
  for (size_t start = head.find('\n'); start != std::string::npos && start + 1 < head.size();) {
    const size_t end = head.find('\n', start + 1);
    const std::string line = head.substr(start + 1, end == std::string::npos ? std::string::npos
                                                                              : end - start - 1);
    // The first colon splits name from value, so the colons inside an IPv6 address stay in the
    // value.
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameName(line.substr(0, colon), "X-Forwarded-For")) {
      value = line.substr(colon + 1);
      found = true;
    }
    start = end;
  }
  if (!found) return {};
  const size_t comma = value.rfind(',');
  // Trimming also removes the CR that a CR LF line ending leaves on the value.
  const std::string last = Trimmed(comma == std::string::npos ? value : value.substr(comma + 1));
  return NumericAddress(last) ? last : std::string();
}

// "GET /a HTTP/1.0" has spaces at 3 and 6, so the method is "GET" and the target is the two
// characters from 4, "/a". What follows the second space is ignored, and without one the target
// runs to the end of the line.
RequestLine ParseRequestLine(const std::string& head) {
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t first = line.find(' ');
  if (first == std::string::npos || first == 0) return {};
  const size_t second = line.find(' ', first + 1);
  const std::string target =
      line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  // Reached with an empty target when the line ends after its first space or has two spaces in a
  // row; both count as no request line.
  if (target.empty()) return {};
  return {line.substr(0, first), target};
}

std::string Reply(int status, const std::string& body) {
  return Reply(status, body, kDefaultRetryAfter);
}

std::string Reply(int status, const std::string& body, std::chrono::seconds retry_after) {
  return WholeReply(status, "text/plain", body, retry_after);
}

std::chrono::seconds WholeSecondsUntil(std::chrono::steady_clock::duration wait) {
  // Rounded up, so a client that waits as told finds the room there.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait);
  // The floor covers a wait of zero or less: 1.2 seconds becomes 2, while 0 becomes 1.
  return std::max(seconds, std::chrono::seconds(1));
}

std::string NotFoundPage() {
  // Built directly because Reply always sends text/plain. The zero wait never shows, as a 404
  // carries no Retry-After.
  return WholeReply(404, "text/html",
                    "<html><head><title>404 Not Found</title></head>"
                    "<body>No such table</body></html>",
                    std::chrono::seconds(0));
}

}  // namespace ku_score_server
