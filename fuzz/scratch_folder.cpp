// The fuzz targets' scratch folder (/dev/shm when it takes a folder, else /tmp) and their
// working folder guard.
#include "scratch_folder.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

namespace cv::fuzz {

namespace {

// Kept at namespace scope because the exit handler takes no arguments. It is constructed before
// that handler is registered, so it is still alive when the handler runs.
std::string g_folder;

void RemoveScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

std::string MakeScratchFolder() {
  // mkdtemp writes the chosen name over the X's and returns the same buffer, so these must be
  // writable arrays, and the name is copied out before they go.
  char shm[] = "/dev/shm/kestrow-fuzz-XXXXXX";
  char tmp[] = "/tmp/kestrow-fuzz-XXXXXX";
  const char* dir = mkdtemp(shm);
  if (dir == nullptr) dir = mkdtemp(tmp);
  if (dir == nullptr) std::abort();
  g_folder = std::string(dir) + "/";
  std::atexit(RemoveScratchFolder);
  return g_folder;
}

}  // namespace

const std::string& ScratchFolder() {
  // The first call makes the folder and registers its removal; later calls return the same path.
  static const std::string folder = MakeScratchFolder();
  return folder;
}

void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  // An empty input skips fwrite, since data may then be null. The file is closed before the result
  // is tested, so buffered bytes that fail to flush also count as a failed write.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) std::abort();
}

WorkingFolderGuard::WorkingFolderGuard() {
  std::error_code error;
  folder_ = std::filesystem::current_path(error).string();
  if (error) std::abort();
}

WorkingFolderGuard::~WorkingFolderGuard() {
  std::error_code error;
  std::filesystem::current_path(folder_, error);
  if (error) std::abort();
}

}  // namespace cv::fuzz
