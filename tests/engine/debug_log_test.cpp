// The debug log as several copies of the game write it at once: each starts it empty, and every
// line of every copy comes back whole, none written over another.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/debug_log.h"
#include "support/copies.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;

// Lines of several lengths, so that copies writing at their own offsets would cut into each other.
std::string LogLine(int copy, int line) {
  return "\tcopy " + std::to_string(copy) + " line " + std::to_string(line) + " " +
         std::string(static_cast<size_t>(10 + line % 7 * 23), static_cast<char>('a' + copy));
}

TEST(DebugLogTest, LinesOfCopiesLoggingAtOnceInterleaveWhole) {
  GameFolder folder(false);
  const std::string path = folder.root() + "Debug.txt";
  GameFolder::WriteFile(path, std::string(100000, 'x') + "\r\nan old run's line\r\n");
  constexpr int kCopies = 6;
  constexpr int kLines = 1500;
  const std::string problem = test::RunCopiesTogether(
      kCopies, [&](int) { OpenDebugLog(path); },
      [&](int copy) {
        for (int line = 0; line < kLines; ++line) Debug(LogLine(copy, line));
        CloseDebugLog();
      });
  ASSERT_EQ(problem, "");

  std::map<std::string, int> expected;
  for (int copy = 0; copy < kCopies; ++copy) {
    for (int line = 0; line < kLines; ++line) expected[LogLine(copy, line)] = 1;
  }
  std::map<std::string, int> found;
  for (const std::string& line : GameFolder::ReadLines(path)) ++found[line];
  EXPECT_EQ(found.size(), expected.size());
  int wrong = 0;
  for (const auto& [line, count] : found) {
    if (expected.count(line) == 0 || count != 1) {
      if (++wrong <= 5) ADD_FAILURE() << "found " << count << " times: " << line.substr(0, 80);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace cv
