// Thttp, the minimal HTTP/1.0 client of the score service: one client carries one request on a
// connection of its own and reads the reply until the server closes it. Replies are untrusted:
// the reading stops at kMaxReplyBytes, and the whole exchange, from the host lookup in Open to
// the reply's last byte, ends by one deadline kExchangeDeadlineMs after Open began.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/tcp.h"

namespace cv {

// The longest reply kept; the connection is dropped once this much has been read. A score table
// of 30 records is a few kilobytes.
inline constexpr size_t kMaxReplyBytes = 256 * 1024;
inline constexpr int kHttpPort = 80;
// How long one exchange may hold the frame, and how long it waits for a server slow to answer,
// however its silence falls: a server that has not answered whole by then is treated as one that
// closed the connection at that moment.
inline constexpr int kExchangeDeadlineMs = 5000;

class Thttp {
 public:
  Thttp() = default;
  virtual ~Thttp() = default;
  Thttp(const Thttp&) = delete;
  Thttp& operator=(const Thttp&) = delete;

  // Connects to the host; 1 when connected, else 0. The port is 80 unless a test names another.
  virtual int Open(const std::string& host_name, int auto_close, int port = kHttpPort);
  // One GET for path; the reply's lines without CR, joined by LF.
  virtual std::string Get(const std::string& path);
  // One POST of a URL-encoded form; the reply as Get gives it.
  virtual std::string Post(const std::string& path, const std::vector<std::string>& names,
                           const std::vector<std::string>& values);
  virtual int Close();

  static std::string UrlEncode(const std::string& text);
  static std::string UrlDecode(const std::string& text);

  std::unique_ptr<plat::TcpSocket> sock;
  std::unique_ptr<plat::TcpStream> stream;
  std::string host;
  const std::string agent = "OstraThttp/1.0";
  int autoClose = 0;

 private:
  std::string RequestHead(const char* method, const std::string& path) const;
  std::string ReadReply();
};

}  // namespace cv
