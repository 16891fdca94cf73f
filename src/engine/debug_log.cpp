// The debug log. Each line is flushed as it is written, so a crash never loses what was logged.
#include "engine/debug_log.h"

#include "platform/files.h"

namespace cv {

namespace {
plat::TextWriter g_debug_file;
}

void OpenDebugLog(const std::string& path) {
  g_debug_file.Close();
  g_debug_file.Open(path);
}

void CloseDebugLog() { g_debug_file.Close(); }

bool DebugLogOpen() { return g_debug_file.IsOpen(); }

int Debug(std::string_view text) {
  if (g_debug_file.IsOpen()) {
    g_debug_file.WriteLine(text);
    g_debug_file.Flush();
  }
  return 0;
}

}  // namespace cv
