// Text lines in and out, and files written whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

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
