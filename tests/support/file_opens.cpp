// FileOpens: an inotify watch that is read only when asked.
#include "support/file_opens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace cv::test {

FileOpens::FileOpens(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  // The closes are watched too: the kernel folds an event into an unread one just like it, and
  // with a close after each open no two opens are neighbours.
  if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    throw std::runtime_error("cannot watch " + path + ": " + std::strerror(errno));
  }
}

FileOpens::~FileOpens() {
  if (fd_ >= 0) close(fd_);
}

int FileOpens::Count() {
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0) ++count_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return count_;
}

}  // namespace cv::test
