// Games a save could not write into the score file: a quit while another copy holds the lock, a
// file the player may not read. They go into a file of the copy's own beside it, never over the
// file, and come back at the next start and into the file at the next save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_wait_screen.h"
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

// The runs of a child process as another user (uid 65534), which may not read a file of root's
// with mode 0600, as a run under sudo leaves it: the child's save must not replace it, and keeps
// its game beside it; root's next run reads both and saves them together.
TEST_F(KeptScores, AFileThatCannotBeReadIsNeverReplaced) {
  const std::vector<std::string> old_lines = {Scramble("name|secret", RegKey),
                                              Scramble(ScoreRecordText(*Record("first", 1)), ""),
                                              Scramble(ScoreRecordText(*Record("second", 2)), "")};
  ASSERT_TRUE(plat::WritePrivateLinesAtomically(kScoreFileName, old_lines));
  for (const std::string& folder : {folder_.root(), folder_.files(), folder_.game()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    if (access(kScoreFileName, R_OK) == 0) _exit(11);  // the user must really be locked out
    OpenDebugLog(folder_.files() + "Debug.txt");
    LoadScores();
    Highscores.push_back(Record("player", 3));
    SaveScores();
    CloseDebugLog();
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::GameFolder::ReadLines(kScoreFileName), old_lines);
  struct stat st{};
  ASSERT_EQ(stat(kScoreFileName, &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the file changed hands";
  const std::vector<std::string> log = test::GameFolder::ReadLines(folder_.files() + "Debug.txt");
  EXPECT_TRUE(Logged(log, "Could not read " + folder_.game() + "nuscores.dat (Permission denied)")) << log.size();
  ASSERT_EQ(KeptFiles().size(), 1u);

  NewRun();
  EXPECT_EQ(Names(Highscores), (std::vector<std::string>{"player", "second", "first"}));
  EXPECT_EQ(RegName, "name");
  SaveScores();
  EXPECT_EQ(ScoreFileTexts().size(), 4u);
  EXPECT_EQ(ScoreFileTexts()[0], "name|secret");
  EXPECT_TRUE(KeptFiles().empty());
}

}  // namespace
}  // namespace cv
