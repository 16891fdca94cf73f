// The copy of a program that another user can reach.
#include "support/privileges.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace cv::test {

// Copies the program into a fresh mkdtemp folder and opens both to other users; the destructor
// deletes the folder.
ReachableCopy::ReachableCopy(const std::string& program) {
  char pattern[] = "/tmp/kestrow-program-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  // Recorded before the steps that can fail, so the destructor removes a half-made folder too.
  folder_ = pattern;
  const std::string copy = folder_ + "/" + std::filesystem::path(program).filename().string();
  std::error_code error;
  if (chmod(folder_.c_str(), 0755) != 0 || !std::filesystem::copy_file(program, copy, error) ||
      chmod(copy.c_str(), 0755) != 0) {
    return;
  }
  path_ = copy;
}

ReachableCopy::~ReachableCopy() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace cv::test
