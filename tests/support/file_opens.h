// How many times a file was opened, as the kernel saw it (inotify), so that a test can tell how
// often the code under test read a file without a hook in that code.
#pragma once

#include <string>

namespace cv::test {

class FileOpens {
 public:
  explicit FileOpens(const std::string& path);
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // The opens since the watch began.
  int Count();

 private:
  int fd_ = -1;
  int count_ = 0;
};

}  // namespace cv::test
