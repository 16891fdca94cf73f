// TCP over IPv4 with bounded waits, on the POSIX socket interface. Sockets are non-blocking
// underneath and every wait is a poll() for what is left of the socket's deadline, or for
// kNetTimeoutMs on a socket without one, so nothing here can hang. getaddrinfo has no time-out of
// its own, so a lookup that must end by a deadline runs on a helper thread that the caller stops
// waiting for.
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace cv::plat {

namespace {

// Waits for events on fd, retrying on signals; true when one of them arrived in time.
bool WaitFor(int fd, short events, int wait_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    return r == 1;
  }
}

int NewStreamSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd;
}

bool SystemLookup(const std::string& host, uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
      *address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      ok = true;
      break;
    }
  }
  freeaddrinfo(found);
  return ok;
}

std::mutex g_resolver_mutex;
HostResolver g_resolver;

HostResolver CurrentResolver() {
  const std::lock_guard<std::mutex> lock(g_resolver_mutex);
  if (g_resolver) return g_resolver;
  return SystemLookup;
}

bool NumericIPv4(const std::string& host, uint32_t* address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, host.c_str(), &parsed) != 1) return false;
  *address = parsed.s_addr;
  return true;
}

// What a lookup thread hands back; shared, so a caller that stopped waiting leaves it to the
// thread to free.
struct LookupResult {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool found = false;
  uint32_t address = 0;
};

}  // namespace

NetDeadline DeadlineAfter(int ms) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Never 0, which would read as no deadline.
  const NetDeadline at = now.count() + ms;
  return at == kNoDeadline ? 1 : at;
}

int MsUntil(NetDeadline deadline) {
  const NetDeadline left = deadline - DeadlineAfter(0);
  if (left <= 0) return 0;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

void SetHostResolverForTesting(HostResolver resolver) {
  const std::lock_guard<std::mutex> lock(g_resolver_mutex);
  g_resolver = std::move(resolver);
}

bool LookupIPv4(const std::string& host, uint32_t* address) {
  return LookupIPv4(host, address, DeadlineAfter(kNetTimeoutMs));
}

bool LookupIPv4(const std::string& host, uint32_t* address, NetDeadline deadline) {
  if (host.empty()) return false;
  if (NumericIPv4(host, address)) return true;
  if (deadline != kNoDeadline && MsUntil(deadline) == 0) return false;
  auto result = std::make_shared<LookupResult>();
  try {
    std::thread([result, host, resolve = CurrentResolver()] {
      uint32_t found_address = 0;
      const bool found = resolve(host, &found_address);
      const std::lock_guard<std::mutex> lock(result->mutex);
      result->found = found;
      result->address = found_address;
      result->done = true;
      result->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: as good as no answer
  }
  std::unique_lock<std::mutex> lock(result->mutex);
  const auto ready = [&] { return result->done; };
  if (deadline == kNoDeadline) {
    result->done_signal.wait(lock, ready);
  } else if (!result->done_signal.wait_for(lock, std::chrono::milliseconds(MsUntil(deadline)),
                                           ready)) {
    return false;
  }
  if (!result->found) return false;
  *address = result->address;
  return true;
}

uint32_t LoopbackIPv4() { return htonl(INADDR_LOOPBACK); }

TcpSocket::TcpSocket() : fd_(NewStreamSocket()) {}

TcpSocket::~TcpSocket() { Close(); }

int TcpSocket::WaitMs() const {
  // A deadline is the whole bound: a server that answers late but within it is still heard.
  if (deadline_ == kNoDeadline) return kNetTimeoutMs;
  return MsUntil(deadline_);
}

bool TcpSocket::Connect(uint32_t address, int port) {
  if (fd_ < 0 || port <= 0 || port > 65535) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = address;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!WaitFor(fd_, POLLOUT, WaitMs())) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int TcpSocket::Send(const char* data, int length) {
  if (fd_ < 0 || length <= 0) return 0;
  int sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd_, data + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, WaitMs())) return 0;
    } else {
      return 0;
    }
  }
  return sent;
}

RecvResult TcpSocket::Receive(unsigned char* byte) {
  if (fd_ < 0) return RecvResult::Closed;
  // Past the deadline even bytes already here are not taken: a fast endless sender is cut too.
  if (deadline_ != kNoDeadline && MsUntil(deadline_) == 0) return RecvResult::TimedOut;
  for (;;) {
    const ssize_t n = recv(fd_, byte, 1, 0);
    if (n == 1) return RecvResult::Byte;
    if (n == 0) return RecvResult::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return RecvResult::Closed;
    if (!WaitFor(fd_, POLLIN, WaitMs())) return RecvResult::TimedOut;
  }
}

bool TcpSocket::Readable() { return fd_ >= 0 && WaitFor(fd_, POLLIN, 0); }

int TcpSocket::BytesWaiting() {
  int count = 0;
  if (fd_ < 0 || ioctl(fd_, FIONREAD, &count) != 0 || count < 0) return 0;
  return count;
}

void TcpSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TcpSocket::Reset() {
  if (fd_ < 0) return;
  const linger abort_on_close{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  Close();
}

bool TcpSocket::ListenLoopback(int port) {
  if (fd_ < 0 || port < 0 || port > 65535) return false;
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 16) == 0;
}

int TcpSocket::LocalPort() {
  sockaddr_in at{};
  socklen_t size = sizeof at;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) return 0;
  return ntohs(at.sin_port);
}

std::unique_ptr<TcpSocket> TcpSocket::Accept(int wait_ms) {
  if (fd_ < 0 || !WaitFor(fd_, POLLIN, wait_ms)) return nullptr;
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TcpSocket>(new TcpSocket(fd));
}

bool TcpStream::WriteLine(const std::string& text) {
  if (!socket_) return false;
  const int length = static_cast<int>(text.size());
  if (length > 0 && socket_->Send(text.data(), length) != length) return false;
  static constexpr char kCrLf[2] = {13, 10};
  return socket_->Send(kCrLf, 2) == 2;
}

std::string TcpStream::ReadLine(size_t max_length) {
  std::string line;
  if (!socket_) return line;
  unsigned char byte = 0;
  for (;;) {
    const RecvResult r = socket_->Receive(&byte);
    if (r == RecvResult::TimedOut) {
      socket_->Close();
      break;
    }
    if (r == RecvResult::Closed || byte == 0 || byte == 10) break;
    if (byte == 13) continue;
    line += static_cast<char>(byte);
    // A line that reaches the bound is handed back as it is; the rest comes as the next line.
    if (line.size() >= max_length) break;
  }
  return line;
}

bool TcpStream::Eof() {
  if (!socket_) return true;
  if (socket_->closed()) {
    socket_.reset();
    return true;
  }
  if (!socket_->Readable() || socket_->BytesWaiting() > 0) return false;
  socket_.reset();
  return true;
}

void TcpStream::Close() { socket_.reset(); }

}  // namespace cv::plat
