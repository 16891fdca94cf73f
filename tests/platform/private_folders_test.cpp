// Folders made for the player's own files: each one made is private to the user, the top of the
// chain as much as its last, and a folder that was there already keeps its mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/harness.h"
#include "support/saves.h"

namespace cv::plat {
namespace {

using test::GameFolder;

// The process's umask for one scope: 0, so only the modes asked for decide what a folder gets.
class NoUmask {
 public:
  NoUmask() : old_(umask(0)) {}
  ~NoUmask() { umask(old_); }
  NoUmask(const NoUmask&) = delete;
  NoUmask& operator=(const NoUmask&) = delete;

 private:
  mode_t old_;
};

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(PrivateFoldersTest, EveryFolderMakeFoldersMakesIsTheUsersAlone) {
  GameFolder folder(false);
  const std::string base = folder.root() + "there/";
  ASSERT_TRUE(test::MakeFolder(base));
  chmod(base.c_str(), 0755);
  const NoUmask no_umask;
  const struct {
    std::string path;
    std::vector<std::string> made;
  } cases[] = {
      {base + "a/b/c/", {base + "a", base + "a/b", base + "a/b/c"}},
      {base + "x/y", {base + "x", base + "x/y"}},
      {base + "one/", {base + "one"}},
  };
  for (const auto& c : cases) {
    std::string failure;
    ASSERT_TRUE(MakeFolders(c.path, &failure)) << failure;
    for (const std::string& made : c.made) EXPECT_EQ(ModeOf(made), 0700u) << made;
  }
  EXPECT_EQ(ModeOf(base), 0755u);
}

}  // namespace
}  // namespace cv::plat
