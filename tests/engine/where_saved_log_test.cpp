// The log line after a save that could not go through a new file: it names where the file went and
// why, and a disk with no inode left is not taken for a folder that takes no new file.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/debug_log.h"
#include "engine/written_files.h"
#include "platform/files.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;

TEST(WhereSavedLogTest, SaysWhyTheFileWentInPlace) {
  GameFolder folder(false);
  const std::string log = folder.root() + "Debug.txt";
  const std::string file = folder.root() + "synced/nuscores.dat";
  const std::string folder_line = "\tnuscores.dat saved in place at " + file + ": its folder takes no new file";
  const std::string disk_line = "\tnuscores.dat saved in place at " + file + ": the disk has no room for a new file";
  const struct {
    plat::Saved saved;
    int because;
    std::vector<std::string> lines;
  } cases[] = {
      {plat::Saved::kInPlace, EPERM, {folder_line}},   // an immutable folder
      {plat::Saved::kInPlace, EACCES, {folder_line}},  // one this user may not write
      {plat::Saved::kInPlace, EROFS, {folder_line}},
      {plat::Saved::kInPlace, ENOSPC, {disk_line}},  // no inode left
      {plat::Saved::kInPlace, EDQUOT, {disk_line}},  // none left of the user's quota
      {plat::Saved::kReplaced, 0, {}},
      {plat::Saved::kNot, ENOSPC, {}},
  };
  for (const auto& c : cases) {
    OpenDebugLog(log);
    LogWhereSaved({.saved = c.saved, .file = file, .in_place_because = c.because}, "nuscores.dat");
    CloseDebugLog();
    EXPECT_EQ(GameFolder::ReadLines(log), c.lines) << static_cast<int>(c.saved) << " " << c.because;
  }
}

}  // namespace
}  // namespace cv
