// Stamping and escaping the score server's log lines.
#include "server_log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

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

namespace {

std::string WithCount(const std::string& line, size_t held_back) {
  return held_back == 0
             ? line
             : line + " (and " + std::to_string(held_back) + " more like it since the last)";
}

}  // namespace

bool LogThrottle::HeldBack(const std::string& key, Clock::time_point now) {
  const auto seen = seen_.find(key);
  if (seen == seen_.end() || now - seen->second.written >= window_) return false;
  ++seen->second.held_back;
  return true;
}

size_t LogThrottle::Written(const std::string& key, Clock::time_point now) {
  Seen& seen = seen_[key];
  seen.written = now;
  return std::exchange(seen.held_back, 0);
}

bool LogThrottle::Admit(const std::string& key, size_t* held_back, Clock::time_point now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ForgetQuiet(now);
  if (HeldBack(key, now)) return false;
  *held_back = Written(key, now);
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
  sink(WithCount(line, held_back));
}

void LogThrottle::WriteFrom(const std::string& kind, const std::string& address,
                            const std::string& line, const LogSink& sink, Clock::time_point now) {
  std::string text;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ForgetQuiet(now);
    const std::string key = kind + " " + address;
    if (HeldBack(key, now)) return;
    Kind& k = kinds_[kind];
    if (k.written == 0 || now - k.window_start >= window_) {
      k.window_start = now;
      k.written = 0;
    }
    if (k.written >= kLinesPerKind) {
      // No entry is made for the address, so a flood from fresh addresses grows nothing but
      // the bounded count. What it held back since its own last line goes with it.
      const auto seen = seen_.find(key);
      k.held_back += 1 + (seen == seen_.end() ? 0 : std::exchange(seen->second.held_back, 0));
      if (k.addresses.size() < kCountedAddresses) {
        k.addresses.insert(std::hash<std::string>{}(address));
      }
      return;
    }
    ++k.written;
    text = WithCount(line, Written(key, now));
    if (k.held_back > 0) {
      const size_t from = k.addresses.size();
      text += " (and " + std::to_string(k.held_back) + " more like it from " +
              (from >= kCountedAddresses ? "at least " : "") + std::to_string(from) +
              (from == 1 ? " address)" : " addresses)");
      k.held_back = 0;
      // Swapped out rather than cleared, so the memory of a large flood goes back.
      std::unordered_set<size_t>().swap(k.addresses);
    }
  }
  if (sink) sink(text);
}

void LogThrottle::ForgetQuiet(Clock::time_point now) {
  if (seen_.size() < forget_at_) return;
  // A key quiet for a whole window would be let through anyway; what it held back that long
  // ago is not worth keeping an unbounded table for.
  std::erase_if(seen_, [&](const auto& entry) { return now - entry.second.written >= window_; });
  forget_at_ = std::max<size_t>(4096, seen_.size() * 2);
}

}  // namespace ku_score_server
