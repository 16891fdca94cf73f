// TCP over IPv4 for the online score service: host lookup, sockets with bounded waits, and the
// text stream that the HTTP client reads replies through. This is the one place that includes the
// system's socket headers. A socket given a deadline waits (connect, send, each received byte)
// until that moment and no longer, and a lookup given the same deadline ends by it, so one whole
// exchange (lookup, connect, request and reply) takes what time its deadline gives, however the
// server's silence falls, and holds a frame up no longer. A socket without a deadline ends each
// single wait after kNetTimeoutMs; that alone does not bound an exchange, since a server that
// drips a byte now and then restarts it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv::plat {

// The bound on every single wait for the network on a socket without a deadline, and on a lookup
// given none.
inline constexpr int kNetTimeoutMs = 3000;

// A moment on the system's monotonic clock, in milliseconds; 0 stands for no deadline.
using NetDeadline = int64_t;
inline constexpr NetDeadline kNoDeadline = 0;
// The moment ms milliseconds from now.
NetDeadline DeadlineAfter(int ms);
// Milliseconds left until the deadline, 0 once it has passed.
int MsUntil(NetDeadline deadline);

// The first IPv4 address of host (in network byte order) into *address; false when it has none.
// A dotted IPv4 address is taken as it stands, without a lookup.
bool LookupIPv4(const std::string& host, uint32_t* address);
// The same, ending by the deadline: a name server that does not answer in time counts as no
// address (the lookup itself finishes in the background and its answer is dropped).
bool LookupIPv4(const std::string& host, uint32_t* address, NetDeadline deadline);
// Tests put a resolver of their own in place of the system's; an empty one restores it.
using HostResolver = std::function<bool(const std::string& host, uint32_t* address)>;
void SetHostResolverForTesting(HostResolver resolver);
// 127.0.0.1 in network byte order.
uint32_t LoopbackIPv4();

// What one receive gave.
enum class RecvResult { Byte, Closed, TimedOut };

// An IPv4 stream socket. A new one is unconnected; closing twice does nothing more.
class TcpSocket {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  bool closed() const { return fd_ < 0; }
  // Every later wait on this socket lasts until the deadline, and no single wait is bounded
  // by kNetTimeoutMs any more (kNoDeadline: none, each wait is).
  void SetDeadline(NetDeadline deadline) { deadline_ = deadline; }
  // Waits until the deadline, or kNetTimeoutMs without one, for the connection.
  bool Connect(uint32_t address, int port);
  // Bytes taken, 0 on an error or when the peer takes nothing within the wait allowed.
  int Send(const char* data, int length);
  // One byte; Closed on the peer's close or an error.
  RecvResult Receive(unsigned char* byte);
  // Whether a receive would return at once; never waits.
  bool Readable();
  // Received bytes not read yet; 0 when the query fails.
  int BytesWaiting();
  void Close();
  // Closes with a reset instead of an orderly close, as a peer that breaks off does; for tests.
  void Reset();

  // Listening side, for the stand-in score server and tests: binds 127.0.0.1 only.
  bool ListenLoopback(int port);
  // The port a listening socket is bound to (useful after ListenLoopback(0)).
  int LocalPort();
  // The next connection, or null when none arrives within wait_ms.
  std::unique_ptr<TcpSocket> Accept(int wait_ms);

 private:
  explicit TcpSocket(int fd) : fd_(fd) {}
  // The wait allowed now: what is left until the deadline, or kNetTimeoutMs without one.
  int WaitMs() const;
  int fd_ = -1;
  NetDeadline deadline_ = kNoDeadline;
};

// A text stream over a connected socket that it owns. Characters travel as single bytes.
class TcpStream {
 public:
  explicit TcpStream(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}

  // The text in one send, then CR LF in a second, only when the first took every byte.
  bool WriteLine(const std::string& text);
  // Up to LF, NUL or the close; CR bytes are dropped. A receive that times out ends the line and
  // closes the connection, so the reading that follows ends as at the server's close. A line is
  // cut after max_length bytes: the rest is left for the next read.
  std::string ReadLine(size_t max_length);
  // Never waits: true once the socket is gone, closed, or readable with nothing waiting.
  bool Eof();
  void Close();
  bool holds_socket() const { return socket_ != nullptr; }

 private:
  std::unique_ptr<TcpSocket> socket_;
};

}  // namespace cv::plat
