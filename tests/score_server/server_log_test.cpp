// The operator's log: names written so that no client byte can forge or break a line, the time
// stamp each line begins with, and the throttle that makes a flood one line a minute per key.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "server_log.h"

namespace ku_score_server {
namespace {

TEST(ServerLogTest, NamesAreQuotedWithEveryUnsafeByteEscaped) {
  const struct {
    std::string name, written;
  } cases[] = {
      {"Kestrel", "\"Kestrel\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak\r", "\"line\\x0Abreak\\x0D\""},
      {"K\xc3\xa9s\x7f", "\"K\\xC3\\xA9s\\x7F\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.name), c.written) << c.written;
}

TEST(ServerLogTest, EachLineBeginsWithTheUtcTime) {
  // The line goes to standard error: read it back through a pipe put in its place.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  WriteLogLine("stopped");
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(pipe_fds[1]);
  char buffer[256] = {};
  const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer - 1);
  close(pipe_fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(std::regex_match(std::string(buffer),
                               std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:"
                                          "[0-6][0-9]Z score_server: stopped\n")))
      << buffer;
}

TEST(ServerLogTest, OneLineAKeyAWindowWithTheCountHeldBack) {
  LogThrottle throttle(std::chrono::seconds(60));
  const auto t0 = LogThrottle::Clock::now();
  const auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
  size_t held = 99;
  EXPECT_TRUE(throttle.Admit("upload 10.0.0.1", &held, at(0)));
  EXPECT_EQ(held, 0u);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(throttle.Admit("upload 10.0.0.1", &held, at(i)));
  EXPECT_TRUE(throttle.Admit("upload 10.0.0.2", &held, at(5)));  // another key is apart
  EXPECT_EQ(held, 0u);
  EXPECT_FALSE(throttle.Admit("upload 10.0.0.1", &held, at(59)));
  EXPECT_TRUE(throttle.Admit("upload 10.0.0.1", &held, at(60)));
  EXPECT_EQ(held, 6u);
  EXPECT_FALSE(throttle.Admit("upload 10.0.0.1", &held, at(61)));
  EXPECT_TRUE(throttle.Admit("upload 10.0.0.1", &held, at(200)));
  EXPECT_EQ(held, 1u);
}

TEST(ServerLogTest, TheLineLetThroughSaysHowManyItStandsFor) {
  LogThrottle throttle(std::chrono::seconds(60));
  const auto t0 = LogThrottle::Clock::now();
  const auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
  std::vector<std::string> lines;
  const LogSink sink = [&](const std::string& line) { lines.push_back(line); };
  for (const int s : {0, 1, 2, 30, 60, 61, 200}) throttle.Write("queue full", "queue full", sink, at(s));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "queue full",
                       "queue full (and 3 more like it since the last)",
                       "queue full (and 1 more like it since the last)",
                   }));
}

}  // namespace
}  // namespace ku_score_server
