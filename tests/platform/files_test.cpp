// Text lines in and out, and files written whole or not at all.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/harness.h"

namespace cv::plat {
namespace {

using test::GameFolder;

std::vector<std::string> ReadAll(const std::string& path) {
  TextReader reader(path);
  std::vector<std::string> lines;
  if (!reader.IsOpen()) return lines;
  do {
    lines.push_back(reader.ReadLine());
  } while (!reader.Eof());
  return lines;
}

TEST(FilesTest, LinesEndAtLineFeedNulOrTheEndAndDropCarriageReturns) {
  GameFolder folder(false);
  const std::string path = folder.root() + "lines.txt";
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"", {""}},
      {"x\ry\rz", {"xyz"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    GameFolder::WriteFile(path, c.bytes);
    EXPECT_EQ(ReadAll(path), c.lines);
  }
}

TEST(FilesTest, OverLongLinesAreCutAndFlagged) {
  GameFolder folder(false);
  const std::string path = folder.root() + "long.txt";
  GameFolder::WriteFile(path, std::string(100000, 'x') + "\nshort\n");
  TextReader reader(path);
  bool too_long = false;
  EXPECT_EQ(reader.ReadLine(10, &too_long).size(), 10u);
  EXPECT_TRUE(too_long);
  EXPECT_EQ(reader.ReadLine(10, &too_long), "short");
  EXPECT_FALSE(too_long);
  EXPECT_TRUE(reader.Eof());
}

TEST(FilesTest, WriterKeepsTheLowEightBitsAndEndsLinesWithCrLf) {
  GameFolder folder(false);
  const std::string path = folder.root() + "out.txt";
  TextWriter writer;
  ASSERT_TRUE(writer.Open(path));
  writer.WriteLine("");
  writer.WriteLine("h\xE9");
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(GameFolder::ReadFile(path), "\r\nh\xE9\r\n");
}

TEST(FilesTest, AtomicWritesReplaceWholeOrLeaveTheOldFile) {
  GameFolder folder(false);
  const std::string path = folder.root() + "whole.txt";
  ASSERT_TRUE(WriteLinesAtomically(path, {"one", "two"}));
  EXPECT_EQ(GameFolder::ReadFile(path), "one\r\ntwo\r\n");
  mkdir((path + ".tmp").c_str(), 0755);
  EXPECT_FALSE(WriteLinesAtomically(path, {"three"}));
  EXPECT_EQ(GameFolder::ReadFile(path), "one\r\ntwo\r\n");
  EXPECT_FALSE(WriteLinesAtomically(folder.root() + "missing/dir.txt", {"x"}));
}

TEST(FilesTest, FoldersAndTypes) {
  GameFolder folder(false);
  EXPECT_EQ(FileType(folder.root()), 2);
  EXPECT_EQ(FileType(folder.root() + "nothing"), 0);
  ASSERT_TRUE(CreateEmptyFile(folder.root() + "empty"));
  EXPECT_EQ(FileType(folder.root() + "empty"), 1);
  EXPECT_TRUE(DeleteFile(folder.root() + "empty"));
  const std::string here = CurrentDir();
  EXPECT_FALSE(ChangeDir("no-such-folder/"));
  EXPECT_EQ(CurrentDir(), here);
  EXPECT_EQ(ProgramDir(), folder.root());
}

// Root writes through permission bits, so the unwritable cases are ones that stop root too: a
// file system that takes no new files, a name that is a file, a folder that is not there.
TEST(FilesTest, FolderWritableTriesAWriteAndLeavesNothing) {
  GameFolder folder(false);
  const std::string dir = folder.root() + "probed/";
  std::filesystem::create_directory(dir);
  GameFolder::WriteFile(dir + "plain", "x");
  const struct {
    std::string path;
    bool writable;
  } cases[] = {
      {dir, true},
      {folder.root() + "probed", true},
      {dir + "plain/", false},
      {dir + "missing/", false},
      {"/proc/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderWritable(c.path), c.writable) << c.path;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"plain"});
}

TEST(FilesTest, MakeFolderIsTrueOnceTheFolderIsThere) {
  GameFolder folder(false);
  EXPECT_TRUE(MakeFolder(folder.root() + "new/"));
  EXPECT_EQ(FileType(folder.root() + "new"), 2);
  EXPECT_TRUE(MakeFolder(folder.root() + "new/"));
  GameFolder::WriteFile(folder.root() + "plain", "x");
  EXPECT_FALSE(MakeFolder(folder.root() + "plain"));
  EXPECT_FALSE(MakeFolder(folder.root() + "missing/new/"));
}

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A relative XDG_DATA_HOME would name a folder inside whatever folder is current, and a HOME that
// is unset or empty leaves the password database to say where home is.
TEST(FilesTest, PlayerFolderFollowsTheDataHomeRules) {
  GameFolder folder(false);
  const struct passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string passwd_home = entry->pw_dir;
  const std::string data = folder.root() + "data";
  const std::string home = folder.root() + "home";
  using Value = std::optional<std::string>;  // nothing: the variable is unset
  const struct {
    Value xdg;
    Value home;
    std::string folder;
  } cases[] = {
      {data, home, data + "/Maker/Some Game/"},
      {data + "/", home, data + "/Maker/Some Game/"},
      {"reldata", home, home + "/.local/share/Maker/Some Game/"},
      {"", home, home + "/.local/share/Maker/Some Game/"},
      {{}, home + "/", home + "/.local/share/Maker/Some Game/"},
      {{}, {}, passwd_home + "/.local/share/Maker/Some Game/"},
      {"reldata", "", passwd_home + "/.local/share/Maker/Some Game/"},
  };
  for (const auto& c : cases) {
    const ScopedVariable xdg("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
    const ScopedVariable home_variable("HOME", c.home ? c.home->c_str() : nullptr);
    EXPECT_EQ(PlayerFolder("Maker", "Some Game"), c.folder)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
  // The answer is only a name: nothing is made, here or anywhere.
  EXPECT_EQ(FileType("reldata"), 0);
  EXPECT_EQ(FileType(data), 0);
}

TEST(FilesTest, MakeFoldersMakesTheChainOrNamesTheFolderThatFailed) {
  GameFolder folder(false);
  const std::string chain = folder.root() + "a/b c/d/";
  std::string failure;
  EXPECT_TRUE(MakeFolders(chain, &failure)) << failure;
  EXPECT_EQ(FileType(chain), 2);
  EXPECT_TRUE(MakeFolders(chain, &failure)) << failure;
  struct stat made {};
  ASSERT_EQ(stat(chain.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);

  // A plain file in the way stops root too.
  GameFolder::WriteFile(folder.root() + "plain", "x");
  const struct {
    std::string path;
    std::string failure;
  } cases[] = {
      {folder.root() + "plain/x/y/", folder.root() + "plain/x: Not a directory"},
      {folder.root() + "plain", folder.root() + "plain: Not a directory"},
      {folder.root() + "plain/", folder.root() + "plain/: Not a directory"},
  };
  for (const auto& c : cases) {
    failure.clear();
    EXPECT_FALSE(MakeFolders(c.path, &failure)) << c.path;
    EXPECT_EQ(failure, c.failure);
  }
}

// The lock two copies of the game take around a save: had by one holder at a time, given up on
// after the wait asked for rather than waited on without end, and simply not had where no lock
// file can be made, so the save that asked for it still goes ahead.
TEST(FilesTest, FileLockIsExclusiveBoundedAndOptional) {
  GameFolder folder(false);
  const std::string path = folder.root() + "scores.lock";
  {
    const FileLock first(path, 0);
    ASSERT_TRUE(first.Held());
    const FileLock second(path, 50);
    EXPECT_FALSE(second.Held());  // held elsewhere, even by another descriptor of this process
  }
  EXPECT_TRUE(FileLock(path, 0).Held());  // the first holder gave it back
  EXPECT_EQ(FileType(path), 1);           // the lock file stays for the next copy

  ASSERT_TRUE(MakeFolder(folder.root() + "folder.lock"));
  EXPECT_FALSE(FileLock(folder.root() + "folder.lock", 50).Held());
  EXPECT_FALSE(FileLock(folder.root() + "missing/any.lock", 50).Held());
}

}  // namespace
}  // namespace cv::plat
