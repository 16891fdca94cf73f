// Games a save could not write into the score file: a quit while another copy holds the lock, a
// file the player may not read. They go into a file of the copy's own beside it, never over the
// file, and come back at the next start and into the file at the next save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_wait_screen.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/input.h"
#include "scores/score_file.h"
#include "scores/score_file_fixture.h"
#include "support/file_faults.h"
#include "support/privileges.h"
#include "support/saves.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

class KeptScores : public test::ScoreFileFixture {
 protected:
  void TearDown() override {
    CloseDebugLog();
    test::ForgetQuitAskedDuringSaveWait();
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
    test::ForgetQuitAskedDuringSaveWait();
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
  ASSERT_TRUE(test::WritePrivateLinesAtomically(kScoreFileName, old_bytes));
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
    EXPECT_TRUE(test::QuitAskedDuringSaveWait());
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
  KU_SKIP_UNLESS_ROOT("a child run as another user (nobody) and a file that stays root's");
  const std::vector<std::string> old_lines = {Scramble("name|secret", RegKey),
                                              Scramble(ScoreRecordText(*Record("first", 1)), ""),
                                              Scramble(ScoreRecordText(*Record("second", 2)), "")};
  ASSERT_TRUE(test::WritePrivateLinesAtomically(kScoreFileName, old_lines));
  for (const std::string& folder : {folder_.root(), folder_.files(), folder_.game()}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  // 0 when the run as the player went well; what else it ends with says what did not.
  const auto as_player = [&](const std::function<int()>& run) {
    return test::RunAsNobody(folder_.files() + "Debug.txt", run);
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
  KU_SKIP_UNLESS_ROOT("mknod of a character device");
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
    if (!test::WritePrivateLinesAtomically(other_folder + kScoreFileName, lines)) throw 1;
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

namespace cv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> KeptIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code none;
  for (const auto& entry : fs::directory_iterator(folder, none)) {
    if (entry.path().string().ends_with(".kept")) names.push_back(entry.path().string());
  }
  return names;
}

// The records of a kept file, by name.
std::vector<std::string> KeptNames(const std::string& kept) {
  const std::vector<std::string> lines = test::GameFolder::ReadLines(kept);
  std::vector<std::string> names;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (ScoreRef r = ReadScoreRecord(Unscramble(lines[i], ""))) names.push_back(r->Name);
  }
  return names;
}

// A save that cannot put the file in place keeps the session's game (and only it): beside the file,
// else in the player's own folder, and the log and the comment say where, or that it could not be
// kept anywhere. Once the fault is gone the next run has the game and its save brings it in.
TEST_F(KeptScores, ASaveThatDoesNotLandKeepsTheSessionAndSaysWhere) {
  KU_SKIP_UNLESS_ROOT("an immutable file (chattr +i)");
  const std::string player_game = folder_.player() + GameFolderName();
  const std::string old_file = Scramble("|", RegKey) + "\r\n" + Scramble(ScoreRecordText(*Record("old", 1)), "") + "\r\n";
  const std::string no_folder = folder_.root() + "a-file";
  test::GameFolder::WriteFile(no_folder, "");
  const struct {
    const char* name;
    bool full_disk;
    bool immutable;
    const char* data_home;  // instead of the test's own player folder
    const char* failed;     // why the save failed
    std::string kept_in;    // folder, or empty for nowhere
    const char* said;       // the comment's end
  } cases[] = {
      {"an immutable file", false, true, nullptr, "Operation not permitted", folder_.game(), "are kept beside it"},
      {"a disk that filled", true, false, nullptr, "No space left on device", player_game,
       nullptr},
      {"a disk that filled, and no folder of the player's own", true, false, "a-file/data", "No space left on device",
       "", "could not be kept anywhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::GameFolder::WriteFile(kScoreFileName, old_file);
    std::string said_data;
    if (const char* data = std::getenv("XDG_DATA_HOME")) said_data = data;
    if (c.data_home != nullptr) setenv("XDG_DATA_HOME", (folder_.root() + c.data_home).c_str(), 1);
    {
      std::optional<test::FullDisk> disk;
      if (c.full_disk) {
        disk.emplace(folder_.game());
        ASSERT_EQ(disk->problem(), "");
        ASSERT_TRUE(plat::ChangeDir(folder_.game()));  // into the new file system
        test::GameFolder::WriteFile(kScoreFileName, old_file);
      }
      std::optional<test::ImmutableFile> frozen;
      if (c.immutable) {
        frozen.emplace(kScoreFileName);
        ASSERT_TRUE(frozen->made());
      }
      NewRun();
      Highscores.push_back(Record("this run", 5));
      if (disk) disk->Fill();
      OpenDebugLog(folder_.files() + "Debug.txt");
      comments.clear();
      SaveScores();
      const std::vector<std::string> log = Log();
      EXPECT_EQ(test::GameFolder::ReadFile(kScoreFileName), old_file);
      EXPECT_TRUE(Logged(log, "\tCould not save nuscores.dat at " + folder_.game() + "nuscores.dat (" + c.failed +
                                  "): it is left as it was"))
          << (log.empty() ? "" : log[0]);
      ASSERT_EQ(comments.size(), 1u);
      const std::string comment = comments.front()->txt;
      if (c.kept_in.empty()) {
        EXPECT_EQ(comment, std::string("Could not save nuscores.dat: your scores ") + c.said);
        EXPECT_TRUE(Logged(log, "holds could not be kept anywhere: not beside it (No space left on device), nor in " +
                                    folder_.root() + c.data_home));
        EXPECT_TRUE(KeptIn(folder_.game()).empty());
      } else {
        const std::vector<std::string> kept = KeptIn(c.kept_in);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(Logged(log, "kept in " + kept[0] + " until a save can bring it in"));
        EXPECT_EQ(comment, "Could not save nuscores.dat: your scores " +
                               (c.said != nullptr ? std::string(c.said) : "are kept in " + c.kept_in));
        EXPECT_EQ(KeptNames(kept[0]), std::vector<std::string>{"this run"}) << "a kept file holds the session only";
      }
      if (disk) {
        ASSERT_TRUE(plat::ChangeDir(folder_.root()));
      }
    }
    ASSERT_TRUE(plat::ChangeDir(folder_.game()));
    NewRun();
    SaveScores();
    if (!c.kept_in.empty()) {
      EXPECT_EQ(Names(RecordsInFile()), (std::vector<std::string>{"this run", "old"}));
      EXPECT_TRUE(KeptIn(c.kept_in).empty()) << "a kept file brought in stays";
    }
    setenv("XDG_DATA_HOME", said_data.c_str(), 1);
    fs::remove(kScoreFileName);
  }
}

// An account changed in a run that added no game is this session's all the same: a save that does
// not land keeps it for the next run, and never says that nothing is lost.
TEST_F(KeptScores, AnAccountChangedWithoutAGameIsKeptWhenTheSaveDoesNotLand) {
  KU_SKIP_UNLESS_ROOT("an immutable file (chattr +i)");
  const std::string old_file = Scramble("|", RegKey) + "\r\n" + Scramble(ScoreRecordText(*Record("old", 1)), "") + "\r\n";
  test::GameFolder::WriteFile(kScoreFileName, old_file);
  NewRun();
  RegName = "Kes";
  RegPass = "token";
  std::vector<std::string> log;
  {
    const test::ImmutableFile frozen(kScoreFileName);
    ASSERT_TRUE(frozen.made());
    OpenDebugLog(folder_.files() + "Debug.txt");
    SaveScores();
    log = Log();
  }
  EXPECT_FALSE(Logged(log, "nothing is lost")) << "the account change was dropped as no change";
  EXPECT_EQ(KeptFiles().size(), 1u);
  NewRun();
  EXPECT_EQ(RegName, "Kes");
  EXPECT_EQ(RegPass, "token");
}

// Every session that cannot save (the score file is a link to a device node, as a link to
// /dev/null is) keeps its own game, and only it: the kept files do not grow with the sessions,
// and a new run still has every game.
TEST_F(KeptScores, AKeptFileHoldsOnlyItsOwnSessionsGames) {
  KU_SKIP_UNLESS_ROOT("mknod of a character device");
  const std::string devices = folder_.root() + "devices/";
  fs::create_directory(devices);
  ASSERT_EQ(mknod((devices + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "tests run as root";
  fs::create_symlink(devices + "null", kScoreFileName);
  const std::vector<std::string> games = {"first", "second", "third"};
  for (const std::string& game : games) {
    NewRun();
    Highscores.push_back(Record(game, static_cast<int64_t>(Highscores.size()) + 1));
    SaveScores();
  }
  const std::vector<std::string> kept = KeptFiles();
  ASSERT_EQ(kept.size(), 3u);
  std::vector<std::string> held;
  for (const std::string& name : kept) {
    const std::vector<std::string> names = KeptNames(name);
    EXPECT_EQ(names.size(), 1u) << name << " holds more than its own session's game";
    held.insert(held.end(), names.begin(), names.end());
  }
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"first", "second", "third"}));
  NewRun();
  EXPECT_EQ(Names(Highscores), (std::vector<std::string>{"third", "second", "first"}));
}

// A file read only in part, since it goes on past the readers' bound or since a read failed
// part-way (EIO, injected by strace on the file's second read), is left exactly as it is, and the
// session is kept beside it, as for a file that cannot be read at all.
TEST_F(KeptScores, AFileReadOnlyInPartIsLeftAsItIsAndTheSessionKept) {
  const std::string head = Scramble("|", RegKey) + "\r\n" + Scramble(ScoreRecordText(*Record("old", 1)), "") + "\r\n";
  const std::string tail = Scramble(ScoreRecordText(*Record("late", 2)), "") + "\r\n";
  const struct {
    const char* name;
    size_t filler;
    bool failing_read;
    std::string logged;
  } cases[] = {
      {"larger than the readers' bound", plat::TextReader::kDefaultMaxBytes, false,
       "\tCould not read " + folder_.game() + "nuscores.dat whole (it is larger than 64 MiB): it is left as it is"},
      {"a read failing part-way", 100000, true,
       "\tCould not read " + folder_.game() + "nuscores.dat (Input/output error): it is left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : KeptFiles()) fs::remove(name);
    const std::string bytes = head + std::string(c.filler, 'A') + "\r\n" + tail;
    test::GameFolder::WriteFile(kScoreFileName, bytes);
    NewRun();
    Highscores.push_back(Record("this run", 5));
    OpenDebugLog(folder_.files() + "Debug.txt");
    comments.clear();
    {
      std::optional<test::InjectedFaults> faults;
      if (c.failing_read) {
        faults.emplace(std::vector<std::string>{"-P", folder_.game() + kScoreFileName, "-e",
                                                "inject=read:error=EIO:when=2"});
        ASSERT_EQ(faults->problem(), "");
      }
      SaveScores();
    }
    const std::vector<std::string> log = Log();
    EXPECT_TRUE(test::GameFolder::ReadFile(kScoreFileName) == bytes) << "the file was replaced";
    EXPECT_TRUE(Logged(log, c.logged)) << (log.empty() ? "" : log[0]);
    ASSERT_EQ(KeptFiles().size(), 1u);
    EXPECT_EQ(KeptNames(KeptFiles()[0]), std::vector<std::string>{"this run"});
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments.front()->txt, "Could not save nuscores.dat: your scores are kept beside it");
  }
}

// Kept files that are not the player's own private files are never read, folded in or removed:
// another user's, and the player's own that others may read.
TEST_F(KeptScores, OnlyThePlayersOwnPrivateKeptFilesAreTrusted) {
  KU_SKIP_UNLESS_ROOT("chown of a file to another user");
  ASSERT_TRUE(test::WritePrivateLinesAtomically(kScoreFileName, {Scramble("|", RegKey)}));
  const std::string lines = Scramble("|", RegKey) + "\r\n" + Scramble(ScoreRecordText(*Record("planted", 9)), "") + "\r\n";
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
  } cases[] = {{"another user's", 65534, 0600}, {"readable by others", 0, 0644}, {"readable by the group", 0, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = "nuscores.dat.1-deadbeef.kept";
    test::GameFolder::WriteFile(kept, lines);
    ASSERT_EQ(chmod(kept.c_str(), c.mode), 0);
    ASSERT_EQ(chown(kept.c_str(), c.owner == 0 ? geteuid() : c.owner, 0), 0);
    NewRun();
    EXPECT_TRUE(Highscores.empty()) << "it was read";
    Highscores.push_back(Record("mine", 3));
    SaveScores();
    EXPECT_EQ(Names(RecordsInFile()), std::vector<std::string>{"mine"});
    EXPECT_EQ(test::GameFolder::ReadFile(kept), lines) << "it was changed or removed";
    fs::remove(kept);
    ASSERT_TRUE(test::WritePrivateLinesAtomically(kScoreFileName, {Scramble("|", RegKey)}));
  }
}

// A second keep that fails (the disk is full by then) leaves the copy's first kept file as it was:
// the games it holds are still kept.
TEST_F(KeptScores, AFailedSecondKeepLeavesTheFirstKeptFile) {
  KU_SKIP_UNLESS_ROOT("mknod of a character device");
  const std::string devices = folder_.root() + "devices/";
  fs::create_directory(devices);
  ASSERT_EQ(mknod((devices + "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "tests run as root";
  fs::create_symlink(devices + "null", kScoreFileName);
  NewRun();
  Highscores.push_back(Record("first", 1));
  SaveScores();
  ASSERT_EQ(KeptFiles().size(), 1u);
  const std::string kept = KeptFiles()[0];
  const std::string first_bytes = test::GameFolder::ReadFile(kept);
  Highscores.push_back(Record(std::string(400, 'n'), 2));
  comments.clear();
  {
    const test::WritesFailPast full(first_bytes.size() + 16);
    SaveScores();
  }
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.front()->txt, "Could not save nuscores.dat: your scores could not be kept anywhere");
  EXPECT_EQ(KeptFiles(), std::vector<std::string>{kept});
  EXPECT_EQ(test::GameFolder::ReadFile(kept), first_bytes);
}

}  // namespace
}  // namespace cv
