// The networks' key file beside the database: what is at its path and is no regular file (a
// FIFO, a folder, a symbolic link) is refused at the start without waiting on it, and a key others could read is
// made its owner's alone with a line saying so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "client_network.h"
#include "score_server.h"
#include "support/file_faults.h"
#include "temp_folder.h"

namespace ku_score_server {
namespace {

using Clock = std::chrono::steady_clock;

// How long a start takes here, with a key it makes itself: what a start refusing a key may
// take, many times over, before it counts as hung.
Clock::duration StartTime(const std::string& folder) {
  const auto begin = Clock::now();
  ScoreServer server;
  server.SetLog([](const std::string&) {});
  std::string error;
  EXPECT_TRUE(server.Open(folder + "/reference.db", &error)) << error;
  return Clock::now() - begin;
}

TEST(NetworkKeyTest, WhatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
  const test::TempFolder folder;
  const Clock::duration bound = StartTime(folder.path()) * 100 + std::chrono::seconds(1);
  const struct {
    const char* what;
    int (*make)(const char* path);
  } cases[] = {
      {"a FIFO", [](const char* path) { return mkfifo(path, 0600); }},
      {"a folder", [](const char* path) { return mkdir(path, 0700); }},
      // Even one to a good key: the server's user may be able to read files it must not use.
      {"a symbolic link", [](const char* path) {
         const std::string target = std::string(path) + ".target";
         std::ofstream(target) << std::string(KnownNetworks::kKeyBytes, 'k');
         return symlink(target.c_str(), path);
       }},
  };
  for (const auto& c : cases) {
    const std::string db = folder.path() + "/" + c.what[2] + ".db";
    const std::string key = db + ".networks-key";
    ASSERT_EQ(c.make(key.c_str()), 0) << c.what;
    auto opened = std::async(std::launch::async, [db] {
      ScoreServer server;
      server.SetLog([](const std::string&) {});
      std::string error;
      return server.Open(db, &error) ? std::string("opened") : error;
    });
    if (opened.wait_for(bound) != std::future_status::ready) {
      ADD_FAILURE() << "the start waits on " << c.what;
      // A writer lets a blocked open of the FIFO go on, so the test ends.
      close(open(key.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const std::string error = opened.get();
    EXPECT_NE(error.find("cannot use the networks' key " + key + ": it is not a regular file"),
              std::string::npos)
        << c.what << ": " << error;
  }
}

// Whoever besides the owner could read or write it, the group or everyone.
TEST(NetworkKeyTest, AKeyOthersCouldReadIsMadeTheOwnersAloneAndTheLogSaysSo) {
  const test::TempFolder folder;
  for (const char* mode : {"0644", "0640", "0660", "0604", "0602"}) {
    const std::string db = folder.path() + "/k" + mode + ".db";
    const std::string key = db + ".networks-key";
    std::ofstream(key) << std::string(KnownNetworks::kKeyBytes, 'k');
    ASSERT_EQ(chmod(key.c_str(), static_cast<mode_t>(std::stoi(mode, nullptr, 8))), 0);
    std::vector<std::string> lines;
    ScoreServer server;
    server.SetLog([&lines](const std::string& line) { lines.push_back(line); });
    std::string error;
    ASSERT_TRUE(server.Open(db, &error)) << error;
    struct stat s {};
    ASSERT_EQ(stat(key.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u) << mode;
    EXPECT_EQ(lines, (std::vector<std::string>{key + " was open to others (mode " + mode +
                                               "): made readable by its owner only"}));
  }
}

// A key made at the start is on disk, name and all, before the server counts a network under it:
// a power loss must not bring back a folder without it, and with it a new key that forgets them.
TEST(NetworkKeyTest, AKeyMadeAtTheStartIsLinkedDurably) {
  const test::TempFolder folder;
  const std::string path = folder.path() + "/made.networks-key";
  std::string key, error, note;
  const cv::test::FsyncLog log;
  ASSERT_TRUE(ReadOrMakeNetworkKey(path, &key, &error, &note)) << error;
  EXPECT_EQ(log.FileSyncs(path + "."), 1) << "the key's bytes are not synced before its link";
  EXPECT_EQ(log.FolderSyncs(folder.path()), 1) << "the folder is not synced once the key is linked into it";
  // One that is there already is only read.
  const cv::test::FsyncLog again;
  ASSERT_TRUE(ReadOrMakeNetworkKey(path, &key, &error, &note)) << error;
  EXPECT_EQ(again.syncs().size(), 0u);
}

}  // namespace
}  // namespace ku_score_server
