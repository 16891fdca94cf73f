// What the program tells its operator as it starts: a database file that others could read is
// made its owner's alone, and a hash cost too slow for the game's wait is warned about, beside
// the time one hash takes here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "server_process.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

TEST(ScoreServerStartTest, AnOpenDatabaseIsMadeTheOwnersAndASlowHashIsWarnedAbout) {
  const test::TempFolder folder;
  const std::string db = folder.path() + "/open.db";
  std::fclose(std::fopen(db.c_str(), "wb"));
  std::filesystem::permissions(db, std::filesystem::perms(0644));
  struct Case {
    std::string cost;
    bool warned;
  } cases[] = {{"1", false}, {"9", true}};
  for (const Case& c : cases) {
    test::ServerProcess server({"--port", "0", "--db", db, "--hash-cost", c.cost});
    ASSERT_NE(server.ListeningPort(), 0) << c.cost;
    ASSERT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = server.ReadErrors();
    EXPECT_NE(log.find("Z score_server: one password hash takes "), std::string::npos) << log;
    EXPECT_EQ(log.find("warning: hash cost " + c.cost + " takes ") != std::string::npos, c.warned)
        << log;
    // Only the first start finds the file open to others.
    EXPECT_EQ(log.find("Z score_server: " + db +
                       " was open to others (mode 0644): made readable by its owner only") !=
                  std::string::npos,
              c.cost == "1")
        << log;
  }
  struct stat s {};
  ASSERT_EQ(stat(db.c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace ku_score_server
