// Kept saves on disk, below the files that use them: the order they are read in, and which of
// them are trusted (read whole, a file of this user's own with mode 0600, never through a link,
// whatever the umask when it was made). What is not trusted is neither read nor removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kept_saves.h"
#include "platform/files.h"
#include "support/file_faults.h"
#include "support/harness.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using test::GameFolder;

class KeptSavesTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetOwnKeptSaves(); }
  void TearDown() override { ForgetOwnKeptSaves(); }

  // A kept file of a copy of its own (as another run's is), holding the lines.
  std::string Keep(const std::vector<std::string>& lines) {
    ForgetOwnKeptSaves();
    const KeptWhere where = KeepSave(path_, "", lines);
    EXPECT_EQ(where.kind, KeptWhere::kBeside) << where.why;
    ForgetOwnKeptSaves();
    return where.file;
  }
  std::vector<std::vector<std::string>> LinesRead() const {
    std::vector<std::vector<std::string>> read;
    for (const KeptSave& save : ReadKeptSaves(path_, "", 4096)) read.push_back(save.lines);
    return read;
  }

  GameFolder folder_{false};
  const std::string path_ = folder_.root() + "saved.txt";
};

// Oldest first, by when each was written, not by its name: a later keep folded in after an older
// one gives the later setting.
TEST_F(KeptSavesTest, KeptSavesAreReadOldestFirst) {
  const std::string first = Keep({"first"});
  const std::string second = Keep({"second"});
  const auto now = fs::file_time_type::clock::now();
  for (const bool first_older : {true, false}) {
    fs::last_write_time(first, now - std::chrono::hours(first_older ? 2 : 1));
    fs::last_write_time(second, now - std::chrono::hours(first_older ? 1 : 2));
    const std::vector<std::vector<std::string>> oldest_first = {{"first"}, {"second"}};
    const std::vector<std::vector<std::string>> newest_first = {{"second"}, {"first"}};
    EXPECT_EQ(LinesRead(), first_older ? oldest_first : newest_first);
  }
}

// A read that fails part-way (EIO, injected by strace on the file's second read) gives no kept
// save: what was read of it is not what was kept, and a save that brought it in would remove the
// rest with it.
TEST_F(KeptSavesTest, AKeptFileReadOnlyInPartIsNeitherReadNorRemoved) {
  const std::string kept = Keep({"one", "two"});
  std::vector<KeptSave> read;
  {
    const test::InjectedFaults faults({"-P", kept, "-e", "inject=read:error=EIO:when=2"});
    ASSERT_EQ(faults.problem(), "");
    read = ReadKeptSaves(path_, "", 4096);
  }
  EXPECT_TRUE(read.empty()) << "a kept file read only in part was taken";
  RemoveKeptSaves(read);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(LinesRead(), (std::vector<std::vector<std::string>>{{"one", "two"}}));
}

// A link under a kept file's name is no kept file, even to a private file of this user's own
// (which a link planted by another could name): it is neither read nor removed, nor is its target.
TEST_F(KeptSavesTest, ALinkUnderAKeptFilesNameIsLeftAlone) {
  const std::string target = folder_.root() + "elsewhere";
  GameFolder::WriteFile(target, "planted\r\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  const std::string link = path_ + ".1-deadbeef.kept";
  fs::create_symlink(target, link);
  EXPECT_FALSE(plat::IsOwnPrivateFile(link));
  EXPECT_TRUE(plat::IsOwnPrivateFile(target));
  const std::vector<KeptSave> read = ReadKeptSaves(path_, "", 4096);
  EXPECT_TRUE(read.empty()) << "a kept file was read through a link";
  RemoveKeptSaves(read);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(GameFolder::ReadFile(target), "planted\r\n");
}

// A umask that takes the owner's own bits (0277 leaves 0400) must not make a kept file that is
// never read back.
TEST_F(KeptSavesTest, AKeptFileMadeUnderARestrictiveUmaskIsReadBack) {
  const mode_t old_mask = umask(0277);
  const std::string kept = Keep({"kept"});
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(LinesRead(), (std::vector<std::vector<std::string>>{{"kept"}}));
}

}  // namespace
}  // namespace cv
