// Stamping and escaping the score server's log lines.
#include "server_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace ku_score_server {

void WriteLogLine(const std::string& line) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // One call per line, so lines of several threads never interleave.
  std::fprintf(stderr, "%s score_server: %s\n", stamp, line.c_str());
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte > 0x7e) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

bool LogThrottle::Admit(const std::string& key, size_t* held_back, Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ForgetQuiet(now);
  const auto [it, added] = seen_.try_emplace(key);
  Seen& seen = it->second;
  if (!added && now - seen.written < window_) {
    ++seen.held_back;
    return false;
  }
  *held_back = std::exchange(seen.held_back, 0);
  seen.written = now;
  return true;
}

void LogThrottle::SetWindow(Clock::duration window) {
  const std::lock_guard<std::mutex> lock(mutex_);
  window_ = window;
}

void LogThrottle::Write(const std::string& key, const std::string& line, const LogSink& sink,
                        Clock::time_point now) {
  size_t held_back = 0;
  if (!Admit(key, &held_back, now) || !sink) return;
  sink(held_back == 0 ? line
                      : line + " (and " + std::to_string(held_back) + " more like it since the last)");
}

void LogThrottle::ForgetQuiet(Clock::time_point now) {
  if (seen_.size() < forget_at_) return;
  // A key quiet for a whole window would be let through anyway; what it held back that long
  // ago is not worth keeping an unbounded table for.
  std::erase_if(seen_, [&](const auto& entry) { return now - entry.second.written >= window_; });
  forget_at_ = std::max<size_t>(4096, seen_.size() * 2);
}

}  // namespace ku_score_server
