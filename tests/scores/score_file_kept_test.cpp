// Games a save could not write into the score file: a quit while another copy holds the lock, a
// file the player may not read. They go into a file of the copy's own beside it, never over the
// file, and come back at the next start and into the file at the next save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_wait_screen.h"
#include "engine/written_files.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_file_fixture.h"
#include "support/file_faults.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

class KeptScores : public test::ScoreFileFixture {
 protected:
  void TearDown() override {
    CloseDebugLog();
    ForgetQuitAskedDuringSaveWait();
    ForgetOwnKeptSaves();
    comments.clear();
    ScoreFileFixture::TearDown();
  }
  static std::vector<std::string> KeptFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".kept")) names.push_back(name);
    }
    return names;
  }
  template <typename List>
  static std::vector<std::string> Names(const List& list) {
    std::vector<std::string> names;
    for (const ScoreRef& r : list) names.push_back(r->Name);
    return names;
  }
  // A new run of the program on the same folder: it knows only what it reads.
  static void NewRun() {
    ResetScoreState();
    ForgetScoreFileSeen();
    ForgetQuitAskedDuringSaveWait();
    ForgetOwnKeptSaves();
    LoadScores();
  }
  std::vector<std::string> Log() {
    CloseDebugLog();
    return test::GameFolder::ReadLines(folder_.files() + "Debug.txt");
  }
  static bool Logged(const std::vector<std::string>& log, const std::string& part) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

// The player closes the window while another copy holds the lock: the save stops waiting, the file
// is untouched, the session's games are in a private file of the copy's own, and the log names it.
// A new run shows them; its save, once the lock is free, brings them in and removes the kept file.
// Files beside it that only look like kept saves (not ours, no plain file) are left alone.
TEST_F(KeptScores, AQuitDuringTheWaitKeepsTheGamesForTheNextRun) {
  const std::vector<std::string> old_bytes = {Scramble("|", RegKey), Scramble(ScoreRecordText(*Record("old", 1)), "")};
  ASSERT_TRUE(plat::WritePrivateLinesAtomically(kScoreFileName, old_bytes));
  test::GameFolder::WriteFile("nuscores.dat.77-abc.kept", "not a score file\r\n");
  ASSERT_EQ(mkfifo("nuscores.dat.78-abc.kept", 0600), 0);
  LoadScores();
  Highscores.push_back(Record("this run", 5));
  {
    test::CopyHoldingLock other(std::string(kScoreFileName) + ".lock", [] {});
    ASSERT_EQ(other.problem(), "");
    OpenDebugLog(folder_.files() + "Debug.txt");
    plat::InjectCloseRequest();
    SaveScores();
    EXPECT_TRUE(QuitAskedDuringSaveWait());
    const std::vector<std::string> log = Log();
    other.Go();
    EXPECT_EQ(other.Wait(), "");
    EXPECT_EQ(test::GameFolder::ReadLines(kScoreFileName), old_bytes);
    EXPECT_TRUE(Logged(log, "Stopped waiting for another copy of the game to save nuscores.dat"));
    const std::vector<std::string> kept = KeptFiles();
    ASSERT_EQ(kept.size(), 3u);
    const auto own = std::find_if(kept.begin(), kept.end(), [](const std::string& n) {
      return n.starts_with("nuscores.dat." + std::to_string(getpid()) + "-");
    });
    ASSERT_NE(own, kept.end());
    EXPECT_TRUE(Logged(log, "kept in " + folder_.game() + *own)) << *own;
    struct stat st{};
    ASSERT_EQ(stat(own->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }

  NewRun();
  EXPECT_EQ(Names(Highscores), (std::vector<std::string>{"this run", "old"}));
  Highscores.push_back(Record("next run", 9));
  SaveScores();
  EXPECT_EQ(Names(RecordsInFile()),
            (std::vector<std::string>{"next run", "this run", "old"}));
  EXPECT_EQ(KeptFiles().size(), 2u) << "only the kept save that was brought in goes";
  EXPECT_EQ(test::GameFolder::ReadFile("nuscores.dat.77-abc.kept"), "not a score file\r\n");
  EXPECT_TRUE(fs::is_fifo("nuscores.dat.78-abc.kept"));
}

// A run as another user (uid 65534, in a child), which may not read a file of root's with mode
// 0600, as a run under sudo leaves it: the child's save must not replace it, and keeps its game in
// a file of its own beside it. Root's next run leaves that kept file alone (it is another user's);
// once the file is the player's again, the player's next run reads both and saves them together.
TEST_F(KeptScores, AFileThatCannotBeReadIsNeverReplaced) {
  const std::vector<std::string> old_lines = {Scramble("name|secret", RegKey),
                                              Scramble(ScoreRecordText(*Record("first", 1)), ""),
                                              Scramble(ScoreRecordText(*Record("second", 2)), "")};
  ASSERT_TRUE(plat::WritePrivateLinesAtomically(kScoreFileName, old_lines));
  for (const std::string& folder : {folder_.root(), folder_.files(), folder_.game()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  // 0 when the run as the player went well; what else it ends with says what did not.
  const auto as_player = [&](const std::function<int()>& run) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
      OpenDebugLog(folder_.files() + "Debug.txt");
      const int code = run();
      CloseDebugLog();
      _exit(code);
    }
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  };
  ASSERT_EQ(as_player([] {
              if (access(kScoreFileName, R_OK) == 0) return 11;  // the user must really be locked out
              LoadScores();
              Highscores.push_back(Record("player", 3));
              SaveScores();
              return 0;
            }),
            0);
  EXPECT_EQ(test::GameFolder::ReadLines(kScoreFileName), old_lines);
  struct stat st{};
  ASSERT_EQ(stat(kScoreFileName, &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the file changed hands";
  const std::vector<std::string> log = test::GameFolder::ReadLines(folder_.files() + "Debug.txt");
  EXPECT_TRUE(Logged(log, "Could not read " + folder_.game() + "nuscores.dat (Permission denied)")) << log.size();
  ASSERT_EQ(KeptFiles().size(), 1u);
  const std::string kept = KeptFiles()[0];
  const std::string kept_bytes = test::GameFolder::ReadFile(kept);

  NewRun();
  EXPECT_EQ(Names(Highscores), (std::vector<std::string>{"second", "first"})) << "another user's kept file was read";
  SaveScores();
  EXPECT_EQ(test::GameFolder::ReadFile(kept), kept_bytes) << "another user's kept file was changed or removed";

  ASSERT_EQ(chown(kScoreFileName, 65534, 65534), 0);
  ASSERT_EQ(as_player([] {
              NewRun();
              if (Names(Highscores) != std::vector<std::string>{"player", "second", "first"}) return 13;
              SaveScores();
              return 0;
            }),
            0)
      << "13: the player's own kept game was not read back";
  EXPECT_EQ(Names(RecordsInFile()), (std::vector<std::string>{"player", "second", "first"}));
  EXPECT_EQ(ScoreFileTexts()[0], "name|secret");
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// What the score file's name may lead to besides a file: a link to a device node (a link to
// /dev/null keeps nothing, on purpose or not), a FIFO, a folder. The start's read neither blocks nor
// takes it for a file; the save leaves it as it is, says what it is, and keeps the game beside the
// name; no file is made next to the node.
TEST_F(KeptScores, WhatIsNoFileIsLeftAsItIsAndTheGameKept) {
  const std::string devices = folder_.root() + "devices/";
  fs::create_directory(devices);
  ASSERT_EQ(mknod((devices + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "tests run as root";
  const struct {
    const char* name;
    std::function<void()> make;
    std::function<bool()> still_there;
    const char* is;
  } cases[] = {
      {"a link to a character device", [&] { fs::create_symlink(devices + "null", kScoreFileName); },
       [&] { return fs::is_symlink(kScoreFileName) && fs::is_character_file(devices + "null"); }, "a character device"},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kScoreFileName, 0600), 0); }, [] { return fs::is_fifo(kScoreFileName); },
       "a FIFO"},
      {"a folder", [] { fs::create_directory(kScoreFileName); }, [] { return fs::is_directory(kScoreFileName); },
       "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : KeptFiles()) fs::remove(name);
    c.make();
    NewRun();
    EXPECT_TRUE(Highscores.empty());
    Highscores.push_back(Record("kept", 7));
    OpenDebugLog(folder_.files() + "Debug.txt");
    SaveScores();
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(c.still_there());
    EXPECT_TRUE(Logged(log, std::string(" is ") + c.is + ", not a file, and is left as it is")) << (log.empty() ? "" : log.back());
    EXPECT_EQ(KeptFiles().size(), 1u);
    NewRun();
    EXPECT_EQ(Names(Highscores), std::vector<std::string>{"kept"});
    fs::remove_all(kScoreFileName);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(devices), fs::directory_iterator()), 1);
}

// Two game folders whose score files are links to one shared file: a save through one link waits
// for a copy that holds the lock through the other (the lock goes beside the shared file), so the
// shared file ends with both games.
TEST_F(KeptScores, FoldersLinkedToOneFileLockEachOther) {
  const std::string shared = folder_.root() + "shared/";
  fs::create_directory(shared);
  const std::string other_folder = folder_.root() + "other/";
  fs::create_directory(other_folder);
  fs::create_symlink(shared + "scores", kScoreFileName);
  fs::create_symlink(shared + "scores", other_folder + kScoreFileName);
  NewRun();
  Highscores.push_back(Record("this folder", 5));
  test::CopyHoldingLock other(SaveSideBase(other_folder + kScoreFileName) + ".lock", [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::string> lines = {Scramble("|", RegKey), Scramble(ScoreRecordText(*Record("other folder", 4)), "")};
    if (!plat::WritePrivateLinesAtomically(other_folder + kScoreFileName, lines)) throw 1;
  });
  ASSERT_EQ(other.problem(), "");
  other.Go();
  SaveScores();
  EXPECT_EQ(other.Wait(), "");
  EXPECT_EQ(Names(RecordsInFile()), (std::vector<std::string>{"this folder", "other folder"}));
  EXPECT_TRUE(fs::is_symlink(kScoreFileName));
  EXPECT_TRUE(fs::exists(shared + "scores.lock"));
}

}  // namespace
}  // namespace cv
