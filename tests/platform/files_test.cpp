// Text lines in and out, and files written whole or not at all.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/file_faults.h"
#include "support/harness.h"
#include "support/saves.h"

namespace cv::plat {
namespace {

using test::GameFolder;
using test::ImmutableFolder;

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

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FilesTest, AtomicWritesReplaceWholeOrLeaveTheOldFile) {
  GameFolder folder(false);
  const std::string path = folder.root() + "whole.txt";
  ASSERT_TRUE(test::WriteLinesAtomically(path, {"one", "two"}));
  EXPECT_EQ(GameFolder::ReadFile(path), "one\r\ntwo\r\n");
  {
    const test::WritesFailPast full(4);  // a full disk
    EXPECT_FALSE(test::WriteLinesAtomically(path, {"three"}));
    EXPECT_EQ(SaveLines(path, {"three"}, {.private_file = false}).saved, Saved::kNot);
  }
  EXPECT_EQ(GameFolder::ReadFile(path), "one\r\ntwo\r\n");
  EXPECT_FALSE(test::WriteLinesAtomically(folder.root() + "missing/dir.txt", {"x"}));
  EXPECT_EQ(NamesIn(folder.root()), (std::vector<std::string>{"Files", "whole.txt"}));  // no temporary file left
}

// Each writer makes a temporary file of its own: another writer's, half written under any name
// (the one all writers once shared among them), is never removed or written into.
TEST(FilesTest, WritesGoThroughATemporaryFileOfTheirOwn) {
  GameFolder folder(false);
  const std::string path = folder.root() + "shared.txt";
  const std::vector<std::string> others = {"shared.txt.tmp", "shared.txt.4242-0badf00d.tmp"};
  for (const std::string& name : others) GameFolder::WriteFile(folder.root() + name, "half written");
  ASSERT_EQ(SaveLines(path, {"mine"}, {.private_file = false}).saved, Saved::kReplaced);
  ASSERT_TRUE(test::WritePrivateLinesAtomically(path, {"mine again"}));
  EXPECT_EQ(GameFolder::ReadFile(path), "mine again\r\n");
  for (const std::string& name : others) EXPECT_EQ(GameFolder::ReadFile(folder.root() + name), "half written") << name;
  EXPECT_EQ(NamesIn(folder.root()),
            (std::vector<std::string>{"Files", "shared.txt", "shared.txt.4242-0badf00d.tmp", "shared.txt.tmp"}));
}

// A file kept as a link into another folder (a synced one) stays a link: the save replaces its
// target, through links relative or absolute and chains of them, and leaves no file beside either.
TEST(FilesTest, SavesGoThroughLinksToTheirTarget) {
  GameFolder folder(false);
  const std::string synced = folder.root() + "synced/";
  const std::string mine = folder.root() + "mine/";
  std::filesystem::create_directories(synced);
  std::filesystem::create_directories(mine);
  const struct {
    const char* name;
    std::string link_to;  // what the link names
    std::string chained;  // when not empty, a second link the first one names, and what it names
    bool target_there;
  } cases[] = {
      {"relative", "../synced/relative.txt", "", true},
      {"absolute", synced + "absolute.txt", "", true},
      {"chained", "chain.link", "../synced/chained.txt", true},
      {"dangling", "../synced/dangling.txt", "", false},
  };
  for (const auto& c : cases) {
    const std::string link = mine + c.name;
    std::filesystem::create_symlink(c.link_to, link);
    if (!c.chained.empty()) std::filesystem::create_symlink(c.chained, mine + c.link_to);
    const std::string target = synced + c.name + ".txt";
    if (c.target_there) GameFolder::WriteFile(target, "old\r\n");
    const std::string named = c.chained.empty() ? c.link_to : c.chained;
    EXPECT_EQ(SavedFileOf(link), named.front() == '/' ? named : mine + named) << c.name;
    ASSERT_EQ(SaveLines(link, {"new", c.name}, {.private_file = true}).saved, Saved::kReplaced) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.name;
    EXPECT_EQ(GameFolder::ReadFile(target), std::string("new\r\n") + c.name + "\r\n") << c.name;
    struct stat st{};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }
  EXPECT_EQ(NamesIn(synced), (std::vector<std::string>{"absolute.txt", "chained.txt", "dangling.txt", "relative.txt"}));
  EXPECT_EQ(NamesIn(mine), (std::vector<std::string>{"absolute", "chain.link", "chained", "dangling", "relative"}));
}

// A folder that takes no new file still gets its file saved: rewritten in place, private when asked
// for, never grown on a disk that has no room for it, and never made where there was none.
TEST(FilesTest, AFolderThatTakesNoNewFileGetsItsFileRewrittenInPlace) {
  GameFolder folder(false);
  const std::string dir = folder.root() + "frozen/";
  std::filesystem::create_directory(dir);
  GameFolder::WriteFile(dir + "kept.txt", "old\r\n");
  ASSERT_EQ(chmod((dir + "kept.txt").c_str(), 0644), 0);
  const ImmutableFolder frozen(dir);
  ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
  {
    const test::WritesFailPast full(8);
    EXPECT_EQ(SaveLines(dir + "kept.txt", {"a longer file"}, {.private_file = true}).saved, Saved::kNot);
  }
  EXPECT_EQ(GameFolder::ReadFile(dir + "kept.txt"), "old\r\n");
  EXPECT_FALSE(test::WriteLinesAtomically(dir + "kept.txt", {"atomic only"}));
  EXPECT_EQ(SaveLines(dir + "kept.txt", {"a longer file", "two"}, {.private_file = true}).saved, Saved::kInPlace);
  EXPECT_EQ(GameFolder::ReadFile(dir + "kept.txt"), "a longer file\r\ntwo\r\n");
  EXPECT_EQ(SaveLines(dir + "kept.txt", {"short"}, {.private_file = true}).saved, Saved::kInPlace);
  EXPECT_EQ(GameFolder::ReadFile(dir + "kept.txt"), "short\r\n");
  struct stat st{};
  ASSERT_EQ(stat((dir + "kept.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SaveLines(dir + "new.txt", {"x"}, {.private_file = false}).saved, Saved::kNot);
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"kept.txt"});
}

// A disk that finds out it is full only on the way to it (a network one) says so at the sync after
// the room is had: the rewrite must stop there, before the first old byte is written over. The
// first fsync of the file fails (strace injects it); the file is as it was, and the save says why.
TEST(FilesTest, AnInPlaceRewriteStopsWhenTheRoomItHadIsRefusedOnTheWayToTheDisk) {
  GameFolder folder(false);
  const std::string dir = folder.root() + "frozen/";
  std::filesystem::create_directory(dir);
  const std::string file = dir + "kept.txt";
  GameFolder::WriteFile(file, "old\r\n");
  const ImmutableFolder frozen(dir);
  ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
  SaveResult result;
  {
    const test::InjectedFaults faults({"-P", file, "-e", "inject=fsync:error=EIO:when=1"});
    ASSERT_EQ(faults.problem(), "");
    result = SaveLines(file, {"a longer file", "than the old one"});
  }
  EXPECT_EQ(result.saved, Saved::kNot);
  EXPECT_EQ(result.error, EIO);
  EXPECT_EQ(GameFolder::ReadFile(file), "old\r\n");
}

// A link kept in a folder that takes new files, to a file in one that takes none: no temporary
// file can go beside the target, and one beside the link would replace the link, so the target is
// rewritten in place and the link stays a link.
TEST(FilesTest, AFileKeptAsALinkIsRewrittenInPlaceAtItsTarget) {
  GameFolder folder(false);
  const std::string frozen_dir = folder.root() + "frozen/";
  const std::string mine = folder.root() + "mine/";
  std::filesystem::create_directory(frozen_dir);
  std::filesystem::create_directory(mine);
  GameFolder::WriteFile(frozen_dir + "kept.txt", "old\r\n");
  std::filesystem::create_symlink("../frozen/kept.txt", mine + "link.txt");
  const ImmutableFolder frozen(frozen_dir);
  ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
  const SaveResult result = SaveLines(mine + "link.txt", {"new", "lines"}, {.private_file = true});
  EXPECT_EQ(result.saved, Saved::kInPlace);
  EXPECT_EQ(result.file, mine + "../frozen/kept.txt");
  EXPECT_EQ(result.in_place_because, frozen.refusal());
  EXPECT_TRUE(std::filesystem::is_symlink(mine + "link.txt"));
  EXPECT_EQ(GameFolder::ReadFile(frozen_dir + "kept.txt"), "new\r\nlines\r\n");
  EXPECT_EQ(NamesIn(mine), std::vector<std::string>{"link.txt"});
}

// What a power loss would undo is on disk before a save says it saved: a new file's bytes before
// its rename, and the rename itself (the folder) after it; a file rewritten in place has its room
// synced before its first old byte is overwritten, and its bytes once written.
TEST(FilesTest, ASaveIsOnDiskBeforeItSaysSo) {
  GameFolder folder(false);
  const std::string path = folder.root() + "synced.txt";
  for (const bool private_file : {false, true}) {
    const test::FsyncLog log;
    ASSERT_EQ(SaveLines(path, {"one"}, {.private_file = private_file}).saved, Saved::kReplaced);
    const auto syncs = log.syncs();
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_EQ(log.FileSyncs(path + "."), 1) << "the temporary file is not synced";
    EXPECT_FALSE(syncs[0].folder);
    EXPECT_EQ(log.FolderSyncs(folder.root()), 1) << "the folder is not synced after the rename";
    EXPECT_TRUE(syncs[1].folder);
  }
  const std::string dir = folder.root() + "frozen/";
  std::filesystem::create_directory(dir);
  GameFolder::WriteFile(dir + "kept.txt", "old\r\n");
  const ImmutableFolder frozen(dir);
  ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
  const test::FsyncLog log;
  ASSERT_EQ(SaveLines(dir + "kept.txt", {"rewritten"}).saved, Saved::kInPlace);
  EXPECT_EQ(log.FileSyncs(dir + "kept.txt"), 2) << "the room and the bytes of a rewrite are not each synced";
}

TEST(FilesTest, FoldersAndTypes) {
  GameFolder folder(false);
  EXPECT_EQ(KindOf(folder.root()), FileKind::kFolder);
  EXPECT_EQ(KindOf(folder.root() + "nothing"), FileKind::kNothing);
  ASSERT_TRUE(CreateEmptyFile(folder.root() + "empty"));
  EXPECT_EQ(KindOf(folder.root() + "empty"), FileKind::kFile);
  EXPECT_TRUE(DeleteFile(folder.root() + "empty"));
  const std::string here = CurrentDir();
  EXPECT_FALSE(ChangeDir("no-such-folder/"));
  EXPECT_EQ(CurrentDir(), here);
  EXPECT_EQ(ProgramDir(), folder.root());
}

// Setup.ini and the score file are saved by their bare names from the program's folder: the
// folder that holds the new name is the current one, and it is synced as a full path's is.
TEST(FilesTest, ASaveByABareNameSyncsTheCurrentFolder) {
  GameFolder folder(false);
  const std::string here = CurrentDir();
  ASSERT_TRUE(ChangeDir(folder.root()));
  const test::FsyncLog log;
  const Saved saved = SaveLines("bare.txt", {"one"}).saved;
  ASSERT_TRUE(ChangeDir(here));
  ASSERT_EQ(saved, Saved::kReplaced);
  EXPECT_EQ(log.FileSyncs(folder.root() + "bare.txt."), 1) << "the temporary file is not synced";
  EXPECT_EQ(log.FolderSyncs(folder.root()), 1) << "the current folder is not synced after the rename";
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
  EXPECT_TRUE(test::MakeFolder(folder.root() + "new/"));
  EXPECT_EQ(KindOf(folder.root() + "new"), FileKind::kFolder);
  EXPECT_TRUE(test::MakeFolder(folder.root() + "new/"));
  GameFolder::WriteFile(folder.root() + "plain", "x");
  EXPECT_FALSE(test::MakeFolder(folder.root() + "plain"));
  EXPECT_FALSE(test::MakeFolder(folder.root() + "missing/new/"));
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
  EXPECT_EQ(KindOf("reldata"), FileKind::kNothing);
  EXPECT_EQ(KindOf(data), FileKind::kNothing);
}

TEST(FilesTest, MakeFoldersMakesTheChainOrNamesTheFolderThatFailed) {
  GameFolder folder(false);
  const std::string chain = folder.root() + "a/b c/d/";
  std::string failure;
  EXPECT_TRUE(MakeFolders(chain, &failure)) << failure;
  EXPECT_EQ(KindOf(chain), FileKind::kFolder);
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

// The lock two copies of the game take around a save: had by one holder at a time, waited for
// until the caller gives up (hearing of the wait after every try), and had through the folder
// where no lock file can be made or opened without following a link, so nothing is made outside
// the folder.
TEST(FilesTest, FileLockIsExclusiveAndNeverFollowsALink) {
  using Outcome = FileLock::Outcome;
  GameFolder folder(false);
  const std::string path = folder.root() + "scores.lock";
  {
    const FileLock first(path);
    ASSERT_EQ(first.outcome(), Outcome::kHeld);
    int asked = 0;
    int last_waited = -1;
    bool waited_in_order = true;
    const FileLock second(path, [&](int waited) {
      ++asked;
      waited_in_order = waited_in_order && waited >= last_waited;
      last_waited = waited;
      return waited < 300;
    });
    // Held elsewhere, even by another descriptor of this process.
    EXPECT_EQ(second.outcome(), Outcome::kGivenUp);
    EXPECT_GE(second.WaitedMs(), 300);
    EXPECT_GE(asked, 2);
    EXPECT_TRUE(waited_in_order);
    // A caller that gives up at once is asked once and holds nothing.
    asked = 0;
    EXPECT_EQ(FileLock(path, [&](int) { return ++asked, false; }).outcome(), Outcome::kGivenUp);
    EXPECT_EQ(asked, 1);
  }
  // The first holder gave it back; a free lock is had without asking the caller anything.
  EXPECT_EQ(FileLock(path, [](int) -> bool { ADD_FAILURE() << "asked while the lock was free"; return false; }).outcome(),
            Outcome::kHeld);
  EXPECT_EQ(KindOf(path), FileKind::kFile);  // the lock file stays for the next copy

  // Where the lock file is a link, even one into nowhere, the folder is locked and nothing made.
  const std::string outside = folder.root() + "outside/";
  std::filesystem::create_directory(outside);
  std::filesystem::create_symlink(outside + "made-by-a-lock", folder.root() + "dangling.lock");
  std::filesystem::create_symlink(path, folder.root() + "linked.lock");
  ASSERT_TRUE(test::MakeFolder(folder.root() + "folder.lock"));
  const auto give_up = [](int) { return false; };
  for (const char* name : {"dangling.lock", "linked.lock", "folder.lock"}) {
    const FileLock lock(folder.root() + name);
    EXPECT_EQ(lock.outcome(), Outcome::kHeld) << name;
    EXPECT_EQ(FileLock(folder.root() + name, give_up).outcome(), Outcome::kGivenUp)
        << name << ": the lock it stands for is exclusive too";
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(FileLock(folder.root() + "missing/any.lock", give_up).outcome(), Outcome::kNoLocks);
}

}  // namespace
}  // namespace cv::plat
