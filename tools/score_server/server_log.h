// The operator's log of the score server: every line on standard error, stamped with the UTC
// time, and names from clients written so that no byte of theirs can forge or break a line.
// Floods write one line per address and kind a minute, and a few lines of a kind a minute from
// all addresses together, each with the count of what it stands for.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

namespace ku_score_server {

// Where the server's lines go; each call is one line, without its line end.
using LogSink = std::function<void(const std::string& line)>;

// "2026-12-16T13:20:05Z score_server: " and line, to standard error.
void WriteLogLine(const std::string& line);
// text inside double quotes, with \" and \\, and \xNN for every byte outside printable ASCII.
std::string Quoted(const std::string& text);

// Lets through one line per key (an address and a kind of event) a window; the ones held back
// are counted and the next line let through says how many it stands for. Lines written with their
// address apart (WriteFrom) are also capped per kind over all addresses, so that a flood from
// many addresses writes no more than one from a few.
class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // Lines of one kind let through a window from all addresses together.
  static constexpr size_t kLinesPerKind = 5;
  // Addresses told apart in the count of a kind's held-back lines; more are "at least" this many.
  static constexpr size_t kCountedAddresses = 65536;
  explicit LogThrottle(Clock::duration window = std::chrono::minutes(1)) : window_(window) {}
  // Whether a line for key is written now; *held_back is set to the lines held back for key
  // since the last one written.
  bool Admit(const std::string& key, size_t* held_back, Clock::time_point now = Clock::now());
  // From now on; what each key has held back so far is kept.
  void SetWindow(Clock::duration window);
  // Writes line to sink when key's line is let through, with the count of those it stands for.
  void Write(const std::string& key, const std::string& line, const LogSink& sink,
             Clock::time_point now = Clock::now());
  // Writes line, of kind and from address, to sink: as Write does with kind and address for its
  // key, and while kind has written kLinesPerKind lines this window, from any addresses, not at
  // all. The next line of kind let through then also says how many it stands for and from how
  // many addresses: "(and 16379 more like it from 16379 addresses)".
  void WriteFrom(const std::string& kind, const std::string& address, const std::string& line,
                 const LogSink& sink, Clock::time_point now = Clock::now());

 private:
  struct Seen {
    Clock::time_point written;
    size_t held_back = 0;
  };
  struct Kind {
    Clock::time_point window_start;
    size_t written = 0;  // this window
    size_t held_back = 0;
    // Of the addresses whose lines are held back, by a hash of each: no address text is kept.
    std::unordered_set<size_t> addresses;
  };
  // Whether key wrote a line this window; the line held back is then counted against it.
  bool HeldBack(const std::string& key, Clock::time_point now);
  // Notes key's line as written now; the lines key held back since its last one.
  size_t Written(const std::string& key, Clock::time_point now);
  void ForgetQuiet(Clock::time_point now);

  Clock::duration window_;
  std::mutex mutex_;
  std::map<std::string, Seen> seen_;
  std::map<std::string, Kind> kinds_;
  size_t forget_at_ = 4096;
};

}  // namespace ku_score_server
