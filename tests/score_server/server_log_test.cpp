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

// A flood from many addresses writes a few lines of its kind a window, whatever the number of
// addresses; the first line of the next window tells what the kind held back and from how many
// addresses, beside what its own address held back since its last line.
TEST(ServerLogTest, AKindIsCappedOverAllAddressesTogether) {
  LogThrottle throttle(std::chrono::seconds(60));
  const auto t0 = LogThrottle::Clock::now();
  const auto at = [&](int s) { return t0 + std::chrono::seconds(s); };
  std::vector<std::string> lines;
  const LogSink sink = [&](const std::string& line) { lines.push_back(line); };
  const auto address = [](int i) {
    return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  };
  const auto upload = [&](int i, int s) {
    throttle.WriteFrom("refused upload", address(i), "refused upload from " + address(i), sink,
                       at(s));
  };
  constexpr int kAddresses = 16384;
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < kAddresses; ++i) upload(i, s);
  }
  ASSERT_EQ(lines.size(), LogThrottle::kLinesPerKind);
  EXPECT_EQ(lines.back(), "refused upload from 10.0.0.4");
  // Another kind has room of its own.
  throttle.WriteFrom("refused registration", address(0), "refused registration", sink, at(3));
  EXPECT_EQ(lines.back(), "refused registration");
  upload(0, 60);
  upload(kAddresses - 1, 61);  // the count went with the line before
  upload(kAddresses - 1, 62);  // held back for its address
  const int by_kind = (kAddresses - 5) * 3;
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                "refused upload from 10.0.0.0 (and 2 more like it since the last) (and " +
                    std::to_string(by_kind) + " more like it from 16379 addresses)",
                "refused upload from 10.0.63.255"}));

  // One address held back by the kind, with the two lines it held back itself in the first
  // window; then more addresses than are told apart.
  for (int i = 1; i <= 4; ++i) upload(i, 63);
  upload(0, 120);
  EXPECT_EQ(lines.back(), "refused upload from 10.0.0.0 (and 3 more like it from 1 address)");
  for (int i = 200; i < 204; ++i) upload(i, 121);
  const int many = static_cast<int>(LogThrottle::kCountedAddresses) + 10;
  for (int i = 0; i < many; ++i) {
    throttle.WriteFrom("refused upload", "fd00::" + std::to_string(i), "x", sink, at(122));
  }
  upload(0, 180);
  EXPECT_EQ(lines.back(), "refused upload from 10.0.0.0 (and " + std::to_string(many) +
                              " more like it from at least 65536 addresses)");
}

}  // namespace
}  // namespace ku_score_server
