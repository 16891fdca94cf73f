// What the program tells its operator as it starts: a database file that others could read is
// made its owner's alone, and the time one hash takes here, with the warning when that time is
// too slow for the game's wait. How slow a cost is depends on the machine, so the warning is
// checked against the time the start itself logged, and every wait here is derived from a hash
// the test times itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "password_hash.h"
#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

// The server listens before it times its hash, so a slow cost holds up neither its listening
// line nor its tables; the time comes after the line that tells what it serves.
TEST(ScoreServerStartTest, AnOpenDatabaseIsMadeTheOwnersAndASlowHashIsWarnedAbout) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/open.db";
  std::fclose(std::fopen(db.c_str(), "wb"));
  std::filesystem::permissions(db, std::filesystem::perms(0644));
  // The slowest step of these starts, timed on this machine now; each wait allows ten of them.
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(SecondsPerHash(9)) * 10);
  for (const std::string cost : {"1", "9"}) {
    test::ServerProcess server({"--port", "0", "--db", db, "--hash-cost", cost});
    ASSERT_NE(server.ListeningPort("127.0.0.1", patience), 0) << cost;
    const std::string timed = "Z score_server: one password hash takes ";
    ASSERT_TRUE(server.AwaitError(timed, patience)) << cost;
    ASSERT_EQ(server.Stop(SIGTERM, patience), 0);
    const std::string log = server.ReadErrors();
    const size_t at = log.find(timed);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LT(log.find("Z score_server: serving 127.0.0.1:"), at) << log;
    const long ms = std::strtol(log.c_str() + at + timed.size(), nullptr, 10);
    const size_t warning = log.find("warning: hash cost " + cost + " takes ");
    // 1000 as logged may lie on either side of the second.
    if (ms != 1000) {
      EXPECT_EQ(warning != std::string::npos, ms > 1000) << log;
    }
    if (warning != std::string::npos) {
      EXPECT_GT(warning, at) << log;
    }
    // Only the first start finds the file open to others.
    EXPECT_EQ(log.find("Z score_server: " + db +
                       " was open to others (mode 0644): made readable by its owner only") !=
                  std::string::npos,
              cost == "1")
        << log;
  }
  struct stat s {};
  ASSERT_EQ(stat(db.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ku_score_server
