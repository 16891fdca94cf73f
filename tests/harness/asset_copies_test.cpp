// The program folders the tests make take the built assets and nothing a run left beside them.
// The build's Files/ is also where ./run.sh plays: a lock file there stands in the way of a test's
// own link, and a kept game comes into every test's hiscore table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/utilities.h"
#include "support/harness.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Every file and link below a folder, as paths below it, sorted.
std::vector<std::string> NamesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory() || entry.is_symlink()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch build tree: a copy of the built assets and their list, then what a played tree holds
// besides them. Both copies are pointed at it.
class AssetCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrow-played-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    built_ = BuiltAssetNames();
    std::sort(built_.begin(), built_.end());
    ASSERT_FALSE(built_.empty());
    CopyBuiltAssets(std::getenv("KU_ASSET_DIR"), (scratch_ / "Files").string());
    fs::copy_file(std::getenv("KU_ASSET_LIST"), scratch_ / "asset_files.txt");

    const std::string game = GameFolderName();
    for (const std::string& name :
         {std::string("Setup.ini"), std::string("Debug.txt"), std::string("Setup.ini.lock"),
          std::string("Setup.ini.4711-1a2b3c4d.kept"), std::string("Setup.ini.4711-0badf00d.tmp"),
          std::string("Kestrow Up (Screenshot_2024-05-01_21-14-03).png"), game + "nuscores.dat",
          game + "nuscores.dat.4711-1a2b3c4d.kept", game + "nuscores.dat.5120-77aa00ff.tmp", game + "crash.dat"}) {
      played_.push_back(name);
      GameFolder::WriteFile((scratch_ / "Files" / name).string(), "left by a run\r\n");
    }
    // A lock left as a link, to nowhere: copying through it fails, copying it makes the link.
    played_.push_back(game + "nuscores.dat.lock");
    fs::create_symlink(scratch_ / "elsewhere" / "nuscores.dat.lock", scratch_ / "Files" / played_.back());

    saved_dir_ = std::getenv("KU_ASSET_DIR");
    saved_list_ = std::getenv("KU_ASSET_LIST");
    setenv("KU_ASSET_DIR", (scratch_ / "Files").c_str(), 1);
    setenv("KU_ASSET_LIST", (scratch_ / "asset_files.txt").c_str(), 1);
  }
  void TearDown() override {
    if (!saved_dir_.empty()) setenv("KU_ASSET_DIR", saved_dir_.c_str(), 1);
    if (!saved_list_.empty()) setenv("KU_ASSET_LIST", saved_list_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  // The copy holds the built assets exactly: none of the played files, and no asset missing.
  void ExpectOnlyBuilt(const std::vector<std::string>& copied) const {
    for (const std::string& name : played_) {
      EXPECT_EQ(std::count(copied.begin(), copied.end(), name), 0) << name << " was copied";
    }
    EXPECT_EQ(copied, built_);
  }

  fs::path scratch_;
  std::vector<std::string> built_;
  std::vector<std::string> played_;
  std::string saved_dir_, saved_list_;
};

TEST_F(AssetCopyTest, AGameFolderTakesOnlyTheBuiltAssets) {
  std::vector<std::string> copied;
  {
    GameFolder folder;
    copied = NamesBelow(folder.files());
  }
  ExpectOnlyBuilt(copied);
}

TEST_F(AssetCopyTest, TheEndToEndScriptsTakeOnlyTheBuiltAssets) {
  // What the shared library of the end-to-end scripts lays out when sourced, listed before its
  // clean-up removes it again.
  const fs::path script = scratch_ / "list_copy.sh";
  GameFolder::WriteFile(script.string(),
                        "set -euo pipefail\nbinary=/bin/true\nbuild=\"$1\"\nsource \"$2/tests/e2e/lib/taps.bash\"\n"
                        "cd \"$program_dir/Files\"\nfind . -mindepth 1 \\( -type f -o -type l \\) -printf '%P\\n'\n");
  const std::string command = "bash '" + script.string() + "' '" + scratch_.string() + "' '" +
                              std::getenv("KU_SOURCE_DIR") + "'";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::vector<std::string> copied;
  char line[4096];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string name = line;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    copied.push_back(name);
  }
  EXPECT_EQ(pclose(out), 0) << "the library's copy failed";
  std::sort(copied.begin(), copied.end());
  ExpectOnlyBuilt(copied);
}

}  // namespace
}  // namespace cv::test
