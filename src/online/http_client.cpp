// Thttp: request bytes, reply reading until the server's close, form posting and URL coding.
#include "online/http_client.h"

namespace cv {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsKept(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '.' || c == '_';
}

int HexValue(char c) {
  for (int i = 0; i < 16; ++i) {
    if (kHexDigits[i] == c) return i;
  }
  return -1;
}

}  // namespace

int Thttp::Open(const std::string& host_name, int auto_close, int port) {
  // One deadline for the whole exchange: the lookup, the connection, the request and the reply.
  const plat::NetDeadline deadline = plat::DeadlineAfter(kExchangeDeadlineMs);
  sock = std::make_unique<plat::TcpSocket>();
  sock->SetDeadline(deadline);
  uint32_t address = 0;
  if (!sock->valid() || !plat::LookupIPv4(host_name, &address, deadline)) return 0;
  if (!sock->Connect(address, port)) return 0;
  host = host_name;
  stream = std::make_unique<plat::TcpStream>(std::move(sock));
  autoClose = auto_close;
  return 1;
}

std::string Thttp::RequestHead(const char* method, const std::string& path) const {
  return std::string(method) + " /" + path + " HTTP/1.0\nHost: " + host + "\nUser-Agent: " + agent;
}

std::string Thttp::Get(const std::string& path) {
  if (!stream) return "";
  stream->WriteLine(RequestHead("GET", path) + "\n\n");
  return ReadReply();
}

std::string Thttp::Post(const std::string& path, const std::vector<std::string>& names,
                        const std::vector<std::string>& values) {
  if (!stream) return "";
  std::string body;
  for (size_t k = 0; k < names.size(); ++k) {
    // A name without a value is sent with an empty one.
    const std::string value = k < values.size() ? values[k] : std::string();
    if (k > 0) body += '&';
    body += UrlEncode(names[k]) + "=" + UrlEncode(value);
  }
  stream->WriteLine(RequestHead("POST", path) + "\nContent-Length: " + std::to_string(body.size()) +
                    "\nContent-Type: application/x-www-form-urlencoded\n\n" + body);
  return ReadReply();
}

std::string Thttp::ReadReply() {
  std::string text;
  while (!stream->Eof()) {
    // What is left of the budget bounds the line too, so the total stays under the limit.
    text += stream->ReadLine(kMaxReplyBytes - text.size());
    text += '\n';
    if (text.size() >= kMaxReplyBytes) {
      stream->Close();
      break;
    }
  }
  if (autoClose != 0) Close();
  if (!text.empty()) text.pop_back();
  return text;
}

int Thttp::Close() {
  if (stream) stream->Close();
  if (sock) sock->Close();
  return 0;
}

std::string Thttp::UrlEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsKept(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    }
  }
  return out;
}

std::string Thttp::UrlDecode(const std::string& text) {
  std::string out;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    // Only the escapes the encoder writes are decoded; any other "%" stays as it is.
    if (text[i] == '%' && i + 2 < n) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace cv
