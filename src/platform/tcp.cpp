// TCP over IPv4 with bounded waits, on the POSIX socket interface. Sockets are non-blocking
// underneath and every wait is a poll() with kNetTimeoutMs, so nothing here can hang.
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
#include <cstring>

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

}  // namespace

bool LookupIPv4(const std::string& host, uint32_t* address) {
  if (host.empty()) return false;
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

uint32_t LoopbackIPv4() { return htonl(INADDR_LOOPBACK); }

TcpSocket::TcpSocket() : fd_(NewStreamSocket()) {}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Connect(uint32_t address, int port) {
  if (fd_ < 0 || port <= 0 || port > 65535) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = address;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (!WaitFor(fd_, POLLOUT, kNetTimeoutMs)) return false;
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
      if (!WaitFor(fd_, POLLOUT, kNetTimeoutMs)) return 0;
    } else {
      return 0;
    }
  }
  return sent;
}

RecvResult TcpSocket::Receive(unsigned char* byte) {
  if (fd_ < 0) return RecvResult::Closed;
  for (;;) {
    const ssize_t n = recv(fd_, byte, 1, 0);
    if (n == 1) return RecvResult::Byte;
    if (n == 0) return RecvResult::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return RecvResult::Closed;
    if (!WaitFor(fd_, POLLIN, kNetTimeoutMs)) return RecvResult::TimedOut;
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
