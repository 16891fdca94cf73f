// The program with the online tab switched on, built for the end-to-end tests only: it is never
// installed and never the default program. The shipped program reads no command line; this one
// takes the score server as "--server HOST:PORT" (the shipped default is port 80 of a host that
// does not exist), and with "--texts FILE" keeps FILE filled with the texts of a recent frame, one
// "x y width height text" line each in canvas units after a line "canvas WIDTH HEIGHT", so that a
// test script can read what the screen says and where.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/game_module.h"
#include "engine/startup.h"
#include "game/kestrow_up.h"
#include "platform/system.h"
#include "online/online_state.h"
#include "online/score_requests.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"

namespace {

// Every this many frames the texts file is written anew: often enough for a script that polls.
constexpr long kTextsEvery = 10;

bool ValidHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool SetServer(const std::string& value) {
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = value.substr(0, colon);
  char* end = nullptr;
  const long port = std::strtol(value.c_str() + colon + 1, &end, 10);
  if (!ValidHost(host) || end == value.c_str() + colon + 1 || *end != 0 || port < 1 ||
      port > 65535) {
    return false;
  }
  cv::ScoreServer = {host, static_cast<int>(port)};
  return true;
}

void WriteTextsOfFrames(const std::string& path) {
  cv::plat::EnableDrawLog(true);
  cv::plat::SetPresentHook([path] {
    if (cv::plat::PresentCount() % kTextsEvery != 0) return;
    std::vector<std::string> lines = {"canvas " + std::to_string(cv::plat::VirtualWidth()) + " " +
                                      std::to_string(cv::plat::VirtualHeight())};
    for (const cv::plat::DrawRecord& d : cv::plat::FrameDrawLog()) {
      if (d.kind != cv::plat::DrawKind::Text) continue;
      lines.push_back(std::to_string(static_cast<int>(d.x)) + " " +
                      std::to_string(static_cast<int>(d.y)) + " " +
                      std::to_string(static_cast<int>(d.w)) + " " +
                      std::to_string(static_cast<int>(d.h)) + " " + d.text);
    }
    cv::plat::SaveLines(path, lines, {.private_file = false, .in_place_allowed = false});
  });
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--server" && has_value && SetServer(argv[i + 1])) {
      ++i;
    } else if (arg == "--texts" && has_value) {
      WriteTextsOfFrames(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--server HOST:PORT] [--texts FILE]\n", argv[0]);
      return 2;
    }
  }
  cv::IsOnline = 1;
  cv::plat::InstallStopSignals();
  return cv::RunProgram(cv::KestrowUp());
}
