// What the benchmarks that run the real program share: CPU time over every thread, wall time, and
// a program folder of their own, laid out from a built asset tree with a window of a given size.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display.h"
#include "platform/files.h"

namespace bench {

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Copies an asset tree into a program's Files/ folder. A built one has the list of the files the
// build laid out beside it (asset_files.txt), and only those are taken: the build's Files/ is also
// where ./run.sh plays, and its settings, scores, lock files and kept files would change what a
// run measures. A folder with no list beside it was named by hand and is taken whole.
inline bool CopyAssets(const std::filesystem::path& files, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = files.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // given with a trailing slash
  const fs::path list = folder.parent_path() / "asset_files.txt";
  std::FILE* in = std::fopen(list.c_str(), "r");
  if (in == nullptr) {
    fs::copy(files, to, fs::copy_options::recursive, error);
  } else {
    char line[4096];
    while (!error && std::fgets(line, sizeof line, in) != nullptr) {
      std::string name = line;
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      if (name.empty()) continue;
      fs::create_directories((to / name).parent_path(), error);
      if (!error) fs::copy_file(files / name, to / name, fs::copy_options::overwrite_existing, error);
    }
    std::fclose(in);
  }
  if (error) std::fprintf(stderr, "copying %s: %s\n", files.c_str(), error.message().c_str());
  return !error;
}

// A fresh folder under /tmp holding a copy of files as Files/, set up for a window of size (WxH),
// and made the program's folder; empty when files holds no built asset tree or no folder is made.
// The display is made to offer that size: the offscreen driver's one mode would otherwise stand
// in for any other, and every run would measure its size alone.
inline std::filesystem::path MakeProgramFolder(const std::string& files, const std::string& size,
                                               const char* name) {
  namespace fs = std::filesystem;
  if (files.empty() || !fs::exists(fs::path(files) / "Common")) {
    std::fprintf(stderr, "no built Files/ folder at \"%s\"\n", files.c_str());
    return {};
  }
  std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const fs::path root = pattern;
  if (!CopyAssets(files, root / "Files")) return {};
  const std::string w = size.substr(0, size.find('x')), h = size.substr(size.find('x') + 1);
  const std::string ini = "[Graphics]\r\nFullscreen = False\r\nGFX Engine = OpenGL\r\nWidth=" + w + "\r\nHeight=" + h +
                          "\r\n\r\n[Audio]\r\nMaster = 50\r\nSound = 50\r\nMusic = 50\r\n";
  if (std::FILE* f = std::fopen((root / "Files" / "Setup.ini").c_str(), "wb")) {
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
  }
  cv::plat::SetProgramDirForTesting(root.string() + "/");
  cv::plat::SetDisplayModesForTesting({{std::stoi(w), std::stoi(h), 32, 60}});
  return root;
}

}  // namespace bench
