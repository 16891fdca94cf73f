// HTTP/1.0 request heads and replies for the score server.
#include "http_message.h"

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
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string WholeReply(int status, const char* content_type, const std::string& body) {
  return "HTTP/1.0 " + std::to_string(status) + " " + ReasonOf(status) +
         "\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

size_t HeadEnd(const std::string& received) {
  for (size_t at = received.find('\n'); at != std::string::npos;
       at = received.find('\n', at + 1)) {
    if (at + 1 < received.size() && received[at + 1] == '\n') return at + 2;
    if (at + 2 < received.size() && received[at + 1] == '\r' && received[at + 2] == '\n') {
      return at + 3;
    }
  }
  return std::string::npos;
}

RequestLine ParseRequestLine(const std::string& head) {
  std::string line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const size_t first = line.find(' ');
  if (first == std::string::npos || first == 0) return {};
  const size_t second = line.find(' ', first + 1);
  const std::string target =
      line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (target.empty()) return {};
  return {line.substr(0, first), target};
}

std::string Reply(int status, const std::string& body) {
  return WholeReply(status, "text/plain", body);
}

std::string NotFoundPage() {
  return WholeReply(404, "text/html",
                    "<html><head><title>404 Not Found</title></head>"
                    "<body>No such table</body></html>");
}

}  // namespace ku_score_server
