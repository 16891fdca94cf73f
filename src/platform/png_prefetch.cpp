// The background decode behind StartPngPrefetch: one thread, a table of decoded pictures keyed by
// absolute path, and a join before anyone reads the table.
#include "platform/png_prefetch.h"

#include <filesystem>
#include <map>
#include <thread>

#include "platform/worker_thread.h"

namespace cv::plat {
namespace {

struct Prefetch {
  std::thread thread;
  // Written by the thread only; read after it has been joined.
  std::map<std::string, RgbaImage> decoded;
  ~Prefetch() {
    if (thread.joinable()) thread.join();
  }
};
Prefetch g_prefetch;

// The key of a path: the same file named from another folder, or through "../", finds it.
std::string AbsoluteKey(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? std::string() : absolute.lexically_normal().string();
}

void Join() {
  if (g_prefetch.thread.joinable()) g_prefetch.thread.join();
}

}  // namespace

void StartPngPrefetch(const std::vector<std::string>& paths) {
  EndPngPrefetch();
  std::vector<std::string> keys;
  for (const std::string& path : paths) {
    std::string key = AbsoluteKey(path);
    if (!key.empty()) keys.push_back(std::move(key));
  }
  // Without a thread to be had the pictures are decoded here and now, and the loads take them as
  // they would from the thread.
  StartWorker(&g_prefetch.thread, [keys = std::move(keys)] {
    for (const std::string& key : keys) {
      RgbaImage image;
      if (LoadPng(key, image)) g_prefetch.decoded[key] = std::move(image);
    }
  });
}

bool LoadPngPrefetched(const std::string& path, RgbaImage& out, std::string* why) {
  Join();
  if (!g_prefetch.decoded.empty()) {
    const auto it = g_prefetch.decoded.find(AbsoluteKey(path));
    // A copy: the same file may be loaded twice (once filtered, once not).
    if (it != g_prefetch.decoded.end()) {
      out = it->second;
      return true;
    }
  }
  return LoadPng(path, out, why);
}

void EndPngPrefetch() {
  Join();
  g_prefetch.decoded.clear();
}

}  // namespace cv::plat
