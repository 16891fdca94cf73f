// The score file shared by two copies of the game: a save keeps what another copy saved after this
// run read the file, and copies saving at the same moment lose nothing to each other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/written_files.h"
#include "platform/files.h"
#include "scores/score_file.h"
#include "scores/score_file_fixture.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/scrambler.h"
#include "support/copies.h"
#include "support/file_faults.h"
#include "support/harness.h"
#include "support/saves.h"

namespace cv {
namespace {

class SharedScoreFile : public test::ScoreFileFixture {
 protected:
  // What another copy of the game leaves: the file it writes.
  static void OtherCopySaves(const std::string& account, const std::vector<ScoreRef>& records) {
    std::string bytes = Scramble(account, RegKey) + "\r\n";
    for (const ScoreRef& r : records) bytes += Scramble(ScoreRecordText(*r), "") + "\r\n";
    test::GameFolder::WriteFile(kScoreFileName, bytes);
  }
  // The names in the file, in its order, read without the run's own reader: LoadScores would
  // reset what the run remembers of the file and so hide what a save forgot.
  static std::vector<std::string> NamesInFile() {
    std::vector<std::string> names;
    for (const ScoreRef& r : RecordsInFile()) names.push_back(r->Name);
    return names;
  }
};

TEST_F(SharedScoreFile, SaveKeepsWhatAnotherCopySavedAndNotWhatThisRunPruned) {
  auto twin = Record("twin", 300);
  OtherCopySaves("|", {Record("kept", 400), twin, Record("pruned", 100)});
  LoadScores();
  // This run prunes one record it read and plays a game with a negative field, which the file
  // holds as its absolute value.
  Highscores.remove_if([](const ScoreRef& r) { return r->Name == "pruned"; });
  auto game = Record("this run", 500);
  game->Badges = -3;
  Highscores.push_back(game);

  // Meanwhile the other copy saves its game, a second record alike in every field to one this run
  // read, and one that differs from a read record only in its last value.
  auto other_game = Record("other copy", 450);
  auto almost = Record("twin", 300);
  almost->Best[30] = 1;
  OtherCopySaves("|", {other_game, Record("kept", 400), twin, Record("twin", 300), almost,
                       Record("pruned", 100)});
  SaveScores();
  const std::vector<std::string> after_one_save = NamesInFile();
  EXPECT_EQ(after_one_save,
            (std::vector<std::string>{"this run", "other copy", "kept", "twin", "twin", "twin"}));

  // A second save of the same run finds only what it wrote itself and adds nothing.
  SaveScores();
  EXPECT_EQ(NamesInFile(), after_one_save);
}

TEST_F(SharedScoreFile, TheAccountIsThisRunsOnlyWhenThisRunChangedIt) {
  struct Case {
    const char* name;
    const char* run_account;  // RegName and RegPass at the save, "|" between
    const char* saved;        // what the file's first line then holds
  } cases[] = {
      {"left as read", "me|pw", "new|key"},
      {"changed by this run", "mine|own", "mine|own"},
  };
  for (const Case& c : cases) {
    OtherCopySaves("me|pw", {});
    LoadScores();
    const std::string account = c.run_account;
    RegName = account.substr(0, account.find('|'));
    RegPass = account.substr(account.find('|') + 1);
    OtherCopySaves("new|key", {});
    SaveScores();
    EXPECT_EQ(test::GameFolder::ReadLines(kScoreFileName).at(0), Scramble(c.saved, RegKey)) << c.name;
  }
}

TEST_F(SharedScoreFile, RecordsPastWhatTheTableShowsAreAllKept) {
  // The file is the list, not the table of 25: a save cuts nothing, and the panel prunes by its
  // own rule once it shows the list.
  LoadScores();
  for (int i = 1; i <= 10; ++i) Highscores.push_back(Record("mine", 1000 + i, i));
  std::vector<ScoreRef> others;
  for (int i = 1; i <= 80; ++i) others.push_back(Record("theirs", i, 1000 - i));
  OtherCopySaves("|", others);
  SaveScores();
  const std::vector<std::string> names = NamesInFile();
  ASSERT_EQ(names.size(), 90u);
  EXPECT_EQ(std::count(names.begin(), names.begin() + 10, "mine"), 10);  // newest first
}

TEST_F(SharedScoreFile, CopiesSavingAtOnceLoseNoGame) {
  OtherCopySaves("|", {Record("first", 1)});
  constexpr int kCopies = 6;
  const std::string problem = test::RunCopiesTogether(
      kCopies,
      [](int) { LoadScores(); },
      [](int k) {
        Highscores.push_back(Record("copy " + std::to_string(k), 100 + k));
        SaveScores();
      });
  ASSERT_EQ(problem, "");
  std::vector<std::string> expected;
  for (int k = kCopies - 1; k >= 0; --k) expected.push_back("copy " + std::to_string(k));
  expected.push_back("first");
  EXPECT_EQ(NamesInFile(), expected);
}

TEST_F(SharedScoreFile, SaveGoesAheadWhereNoLockCanBeHad) {
  ASSERT_TRUE(test::MakeFolder(std::string(kScoreFileName) + ".lock"));
  Highscores = {Record("saved anyway", 5)};
  SaveScores();
  EXPECT_EQ(NamesInFile(), std::vector<std::string>{"saved anyway"});
}

// The lines of a score file holding the list.
std::vector<std::string> FileLines(const ScoreList& list) {
  std::vector<std::string> lines{Scramble("|", RegKey)};
  for (const ScoreRef& r : list) lines.push_back(Scramble(ScoreRecordText(*r), ""));
  return lines;
}

std::vector<std::string> LogLines(const std::string& path) {
  CloseDebugLog();
  return test::GameFolder::ReadLines(path);
}

// Another copy took the lock, read the file and then stalled before its rename, for longer than
// any save once waited (2 s, after which it went on without the lock): this save waits for it,
// says so where the player sees it and in the log, and then keeps that copy's game beside its own.
TEST_F(SharedScoreFile, SaveWaitsForACopyStalledBetweenItsReadAndItsRename) {
  OtherCopySaves("|", {Record("first", 1)});
  LoadScores();
  Highscores.push_back(Record("this copy", 300));
  comments.clear();
  test::CopyHoldingLock other(std::string(kScoreFileName) + ".lock", [] {
    LoadScores();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Highscores.push_back(Record("other copy", 200));
    SortScores(Highscores);
    if (!test::WritePrivateLinesAtomically(kScoreFileName, FileLines(Highscores))) throw 1;
  });
  ASSERT_EQ(other.problem(), "");
  OpenDebugLog(folder_.files() + "Debug.txt");
  other.Go();
  SaveScores();
  const std::vector<std::string> log = LogLines(folder_.files() + "Debug.txt");
  EXPECT_EQ(other.Wait(), "");
  EXPECT_EQ(NamesInFile(), (std::vector<std::string>{"this copy", "other copy", "first"}));
  EXPECT_EQ(test::SaveWaitNotShown(log, "nuscores.dat"), "");
  comments.clear();
}

// The names of the records on disk, in file order, read without touching what this run has seen.
std::vector<std::string> NamesOnDisk() {
  std::vector<std::string> names;
  const std::vector<std::string> lines = test::GameFolder::ReadLines(kScoreFileName);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (const ScoreRef r = ReadScoreRecord(Unscramble(lines[i], ""))) names.push_back(r->Name);
  }
  return names;
}

// A save that fails (a full disk) takes nothing it merged from the file, so the next good save
// adds another copy's game once, not twice.
TEST_F(SharedScoreFile, AFailedSaveLeavesNothingToBeAddedTwice) {
  LoadScores();
  ASSERT_EQ(test::RunCopiesTogether(
                1, [](int) { LoadScores(); },
                [](int) {
                  Highscores.push_back(Record("other copy", 200));
                  SaveScores();
                }),
            "");
  Highscores.push_back(Record("mine", 300));
  {
    const test::WritesFailPast full(64);
    SaveScores();
  }
  EXPECT_EQ(NamesOnDisk(), std::vector<std::string>{"other copy"});
  SaveScores();
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"mine", "other copy"}));
  SaveScores();
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"mine", "other copy"}));
}

// The game folder made immutable after the start, with no lock file yet: neither a lock file nor
// a temporary file can be made, and the session's game is kept all the same, written in place,
// and the log says where it went.
TEST_F(SharedScoreFile, AGameFolderThatTakesNoNewFileStillKeepsTheGame) {
  OtherCopySaves("|", {Record("before", 1)});
  LoadScores();
  Highscores.push_back(Record("this session", 2));
  OpenDebugLog(folder_.files() + "Debug.txt");
  {
    const test::ImmutableFolder frozen(folder_.game());
    ASSERT_TRUE(frozen.made()) << "the file system of /tmp has no immutable folders";
    SaveScores();
  }
  EXPECT_EQ(LogLines(folder_.files() + "Debug.txt"),
            std::vector<std::string>{"\tnuscores.dat saved in place at " + folder_.game() +
                                     "nuscores.dat: its folder takes no new file"});
  EXPECT_EQ(NamesInFile(), (std::vector<std::string>{"this session", "before"}));
  struct stat st{};
  ASSERT_EQ(stat(kScoreFileName, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(plat::KindOf(std::string(kScoreFileName) + ".lock"), plat::FileKind::kNothing);
}

// A score file kept as a link into a synced folder stays a link, and the synced file keeps every
// game of every save.
TEST_F(SharedScoreFile, AScoreFileKeptAsALinkKeepsEveryGame) {
  const std::string synced = folder_.root() + "synced/";
  std::filesystem::create_directory(synced);
  std::filesystem::create_symlink(synced + kScoreFileName, kScoreFileName);
  Highscores = {Record("first session", 1)};
  SaveScores();
  ForgetScoreFileSeen();
  LoadScores();
  Highscores.push_back(Record("second session", 2));
  SaveScores();
  EXPECT_TRUE(std::filesystem::is_symlink(kScoreFileName));
  EXPECT_EQ(NamesInFile(), (std::vector<std::string>{"second session", "first session"}));
  EXPECT_EQ(test::GameFolder::ReadLines(synced + kScoreFileName).size(), 3u);
}

}  // namespace
}  // namespace cv
