// A scratch folder for the fuzz targets that read their input from a file, as the program does:
// made once per process on a memory file system where there is one, removed at exit. And the
// guard that takes a target back to the working folder it started an input in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cv::fuzz {

// The folder's absolute path with a trailing "/"; aborts when no folder can be made. Paths are
// absolute because libFuzzer writes its corpus relative to the folder it started in.
const std::string& ScratchFolder();

// Replaces the file at path with the bytes; aborts when it cannot be written.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);

// Takes the working folder back, when it goes out of scope, to the one it had when made.
// libFuzzer reads and writes the corpus folders and crash files of a run relative to the folder
// it started in, so a target that works inside another folder leaves it before the next input
// (and before it traps). Aborts when the folder cannot be read or entered again.
class WorkingFolderGuard {
 public:
  WorkingFolderGuard();
  ~WorkingFolderGuard();
  WorkingFolderGuard(const WorkingFolderGuard&) = delete;
  WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

 private:
  std::string folder_;
};

}  // namespace cv::fuzz
