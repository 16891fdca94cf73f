// A program started without its asset folders (copied away from its Files/, or a game folder
// missing): it still starts, and the log names each folder it looked for and did not find; with
// everything there, the log says nothing of the kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "engine/utilities.h"
#include "platform/display.h"
#include "support/harness.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;
using test::Harness;

constexpr const char* kMissing = "\tMissing Folder : ";

struct Case {
  const char* name;
  bool common_missing;
  bool game_missing;
  bool common_is_a_file;  // a file where the folder should be is no folder either
};

class MissingAssetFolders : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { plat::SetDisplayModesForTesting({}); }
  void TearDown() override { plat::SetDisplayModesForTesting({}); }
};

TEST_P(MissingAssetFolders, EachMissingFolderIsNamedOnceAndTheProgramStillStarts) {
  const Case& c = GetParam();
  Harness harness;
  GameFolder folder(false);
  if (c.common_missing || c.common_is_a_file) fs::remove_all(folder.common());
  if (c.common_is_a_file) GameFolder::WriteFile(folder.files() + "Common", "not a folder");
  if (c.game_missing) fs::remove_all(folder.game());

  StartUp();

  std::vector<std::string> expected;
  if (c.common_missing || c.common_is_a_file) expected.push_back(kMissing + folder.common());
  if (c.game_missing) expected.push_back(kMissing + folder.game());
  const auto log = GameFolder::ReadLines(folder.files() + "Debug.txt");
  std::vector<std::string> missing;
  for (const std::string& line : log) {
    if (line.rfind(kMissing, 0) == 0) missing.push_back(line);
  }
  EXPECT_EQ(missing, expected);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Finished Loading");
  // Among the settings lines, before the loading steps that would fail for want of it.
  if (!expected.empty()) {
    const auto first = std::find(log.begin(), log.end(), expected.front());
    ASSERT_NE(first, log.begin());
    EXPECT_EQ(*(first - 1), "\tSetup Loaded");
    EXPECT_LT(first - log.begin(), std::find(log.begin(), log.end(), "\tDefault Fonts") - log.begin());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, MissingAssetFolders,
    ::testing::Values(Case{"AllThere", false, false, false}, Case{"NoCommon", true, false, false},
                      Case{"NoGameFolder", false, true, false}, Case{"Neither", true, true, false},
                      Case{"CommonIsAFile", false, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cv
