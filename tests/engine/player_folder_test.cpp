// The player's own folder, which takes the settings, the scores and the log when the install cannot
// be written: every folder the run makes on the way to it is the player's alone, since the files it
// will hold include the online account's token.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/game_identity.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/files.h"
#include "support/harness.h"
#include "support/privileges.h"

namespace cv {
namespace {

using test::GameFolder;

// Root writes whatever the permission bits say, so as root the run goes into a child that first
// becomes an ordinary user (65534), as a player of an install under /opt is. The child's umask is
// 0, so only the modes the program asks for decide what the folders get.
TEST(PlayerFolderTest, EveryFolderMadeOnTheWayIsPrivate) {
  namespace fs = std::filesystem;
  GameFolder folder(false);
  const std::string home = folder.root() + "home/";
  fs::create_directories(home);
  // The data folder exists up to "home"; everything below it is the run's to make.
  const std::string data = home + "data/";
  const std::string player = data + MakerName + "/" + GameName1 + " " + GameName2 + "/";
  const bool root = geteuid() == 0;
  constexpr uid_t kPlayer = 65534;
  fs::permissions(folder.root(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(home, fs::perms::all, fs::perm_options::replace);
  if (root) {
    ASSERT_EQ(chown(home.c_str(), kPlayer, kPlayer), 0);
  }
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(folder.files(), write, fs::perm_options::remove);
  fs::permissions(folder.game(), write, fs::perm_options::remove);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    umask(0);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    if (!plat::ChangeDir(folder.files())) _exit(3);
    if (root && (setgroups(0, nullptr) != 0 || setgid(kPlayer) != 0 || setuid(kPlayer) != 0)) _exit(4);
    test::EndWithParent(parent);
    ChooseWrittenFolder();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::permissions(folder.files(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(folder.game(), fs::perms::owner_write, fs::perm_options::add);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  const std::vector<std::string> made = {data, data + MakerName, player, player + GameFolderName()};
  for (const std::string& path : made) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << path;
  }
  // The folder that was there already is left as it was.
  struct stat st {};
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}

}  // namespace
}  // namespace cv
