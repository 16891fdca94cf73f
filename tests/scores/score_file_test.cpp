// The local score file: what a save writes, what a load restores, and how a load copes with
// damaged, hostile and huge files. Each test works in a fresh game folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/utilities.h"
#include "platform/files.h"
#include "scores/score_file.h"
#include "scores/score_file_fixture.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/scrambler.h"
#include "support/file_faults.h"
#include "support/harness.h"

namespace cv {
namespace {

class ScoreFile : public test::ScoreFileFixture {
 protected:
  static std::string RecordLine(const Scores& r) { return Scramble(ScoreRecordText(r), ""); }
  static void WriteLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    test::GameFolder::WriteFile(kScoreFileName, bytes);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const ScoreRef& r : Highscores) names.push_back(r->Name);
    return names;
  }
};

TEST_F(ScoreFile, FirstRunWithoutGamesLeavesOneCredentialLine) {
  LoadScores();
  EXPECT_EQ(MyName, "Player");
  EXPECT_TRUE(Highscores.empty());
  SaveScores();
  EXPECT_EQ(test::GameFolder::ReadFile(kScoreFileName), Scramble("|", RegKey) + "\r\n");
  EXPECT_EQ(plat::KindOf(std::string(kScoreFileName) + ".tmp"), plat::FileKind::kNothing);

  LoadScores();
  EXPECT_EQ(RegName, "");
  EXPECT_EQ(RegPass, "");
  EXPECT_TRUE(Highscores.empty());
  EXPECT_EQ(MyName, "Player");
}

TEST_F(ScoreFile, SaveThenLoadGivesTheSameListAndCredentials) {
  RegName = "ann";
  RegPass = "pa ss";
  auto full = Record("Full", 500, -77);
  full->Badges = 5;
  full->Level = 2;
  full->GameMode = 1;
  full->GameFlags = 3;
  full->Quit = 1;
  for (int k = 1; k <= 30; ++k) full->Best[k] = k * 11;
  Highscores = {Record("Old", 100), full, Record("TieA", 300), Record("TieB", 300),
                Record("Newest", 900)};
  auto online = Record("Online", 950);
  online->GameMode = -1;
  Highscores.push_back(online);

  SaveScores();
  ASSERT_NE(High, nullptr);
  EXPECT_EQ(High->Name, "Old");  // the save's walk ends on the oldest record
  // The token, then the five local records newest first; the online record stays out.
  std::string expected = Scramble("ann|pa ss", RegKey) + "\r\n";
  for (const ScoreRef& r : Highscores) {
    if (r->GameMode >= 0) expected += RecordLine(*r) + "\r\n";
  }
  EXPECT_EQ(test::GameFolder::ReadFile(kScoreFileName), expected);
  EXPECT_EQ(test::GameFolder::ReadLines(kScoreFileName).size(), 6u);

  MyName = "Someone";
  RegName = RegPass = "changed";
  Highscores.clear();
  LoadScores();
  EXPECT_EQ(RegName, "ann");
  EXPECT_EQ(RegPass, "pa ss");
  EXPECT_EQ(MyName, "Newest");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Newest", "Full", "TieA", "TieB", "Old"}));
  ASSERT_NE(High, nullptr);
  EXPECT_EQ(High->Name, "Old");  // the last line read

  const Scores& back = **std::next(Highscores.begin());
  EXPECT_EQ(back.Score, -77);
  EXPECT_EQ(back.Timestamp, 500);
  EXPECT_EQ(back.Badges, 5);
  EXPECT_EQ(back.Level, 2);
  EXPECT_EQ(back.GameMode, 1);
  EXPECT_EQ(back.GameFlags, 3);
  EXPECT_EQ(back.Quit, 1);
  for (int k = 1; k <= 30; ++k) EXPECT_EQ(back.Best[k], k * 11);
}

TEST_F(ScoreFile, LinesInAnyOrderLoadNewestFirstWithTiesInFileOrder) {
  WriteLines({Scramble("|", RegKey), RecordLine(*Record("mid1", 200)),
              RecordLine(*Record("old", 100)), RecordLine(*Record("new", 300)),
              RecordLine(*Record("mid2", 200)), ""});
  LoadScores();
  EXPECT_EQ(Names(), (std::vector<std::string>{"new", "mid1", "mid2", "old"}));
  EXPECT_EQ(MyName, "mid1");  // the first line that makes a record, not the newest
}

TEST_F(ScoreFile, DamagedLinesArePassedOver) {
  std::string broken = RecordLine(*Record("lost", 400));
  broken[10] = broken[10] == '0' ? '1' : '0';
  WriteLines({Scramble("bob|pw", "OTHERKEY"), broken, "|", "ab", "",
              RecordLine(*Record("kept", 100))});
  LoadScores();
  EXPECT_EQ(RegName, "XXX");
  EXPECT_EQ(RegPass, "XXX");
  // "|" is short enough to be read as it stands: a record of zeros with an empty name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"kept", ""}));
  EXPECT_EQ(MyName, "");

  // The next save writes the token of the failed credentials and only the surviving records.
  SaveScores();
  const std::vector<std::string> lines = test::GameFolder::ReadLines(kScoreFileName);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Scramble("XXX|XXX", RegKey));
}

TEST_F(ScoreFile, EmptyFileClearsTheListAndFailsTheCredentials) {
  Highscores = {Record("unsaved", 1)};
  WriteLines({});
  LoadScores();
  EXPECT_EQ(RegName, "XXX");
  EXPECT_EQ(RegPass, "XXX");
  EXPECT_TRUE(Highscores.empty());
  EXPECT_EQ(MyName, "Player");
}

TEST_F(ScoreFile, ReloadReplacesUnsavedGamesOnlyWhenAFileExists) {
  Highscores = {Record("this run", 5)};
  LoadScores();
  EXPECT_EQ(Names(), std::vector<std::string>{"this run"});

  WriteLines({Scramble("|", RegKey), RecordLine(*Record("stored", 1))});
  LoadScores();
  EXPECT_EQ(Names(), std::vector<std::string>{"stored"});
}

TEST_F(ScoreFile, NameWithSeparatorSurvivesASave) {
  Highscores = {Record("a|b", 42, 9)};
  Highscores.front()->Level = 4;
  SaveScores();
  LoadScores();
  ASSERT_EQ(Highscores.size(), 1u);
  EXPECT_EQ(Highscores.front()->Name, "a!b");
  EXPECT_EQ(Highscores.front()->Timestamp, 42);
  EXPECT_EQ(Highscores.front()->Level, 4);
}

// A disk that is full everywhere (the log cannot be written either): the old file stays, and the
// comment says plainly that the games could not be kept anywhere, never that they were.
TEST_F(ScoreFile, FailedSaveKeepsTheOldFileAndSaysSo) {
  WriteLines({Scramble("|", RegKey), RecordLine(*Record("before", 1))});
  const std::string old_bytes = test::GameFolder::ReadFile(kScoreFileName);
  comments.clear();
  Highscores = {Record("after", 2)};
  {
    const test::WritesFailPast full(64);  // a full disk makes the write fail, for root too
    SaveScores();
  }
  EXPECT_EQ(test::GameFolder::ReadFile(kScoreFileName), old_bytes);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments.front()->txt, "Could not save nuscores.dat: your scores could not be kept anywhere");
  comments.clear();
  for (const std::string& folder : {folder_.game(), folder_.player() + GameFolderName()}) {
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(folder, none)) {
      EXPECT_FALSE(entry.path().string().ends_with(".kept")) << "an empty kept file was left: " << entry.path();
    }
  }
}

TEST_F(ScoreFile, SavedFileIsReadableByItsOwnerOnly) {
  // An old file and a stale temporary file that others may read, and no umask to help.
  WriteLines({Scramble("|", RegKey)});
  test::GameFolder::WriteFile(std::string(kScoreFileName) + ".tmp", "stale");
  ASSERT_EQ(chmod(kScoreFileName, 0644), 0);
  ASSERT_EQ(chmod((std::string(kScoreFileName) + ".tmp").c_str(), 0666), 0);
  const mode_t old_umask = umask(0);
  RegName = "ann";
  RegPass = "secret";
  Highscores = {Record("game", 5)};
  SaveScores();
  umask(old_umask);
  struct stat st{};
  ASSERT_EQ(stat(kScoreFileName, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::GameFolder::ReadFile(kScoreFileName),
            Scramble("ann|secret", RegKey) + "\r\n" + RecordLine(*Record("game", 5)) + "\r\n");
  // A temporary file this save did not make may be another copy's: it is left as it was.
  EXPECT_EQ(test::GameFolder::ReadFile(std::string(kScoreFileName) + ".tmp"), "stale");
}

TEST_F(ScoreFile, HostileFileLoadsInBoundedTimeAndMemory) {
  // Garbage, a line of several megabytes, a million short lines, then one genuine record.
  {
    std::ofstream out(kScoreFileName, std::ios::binary);
    out << Scramble("me|pw", RegKey) << "\r\n";
    out << std::string(3000, '\x01') << "\xFF\xFE garbage \x7F\r\n";
    out << std::string(5 * 1024 * 1024, 'A') << "\r\n";
    out << RecordLine(*Record(std::string(kMaxScoreLineLength, 'n'), 7)) << "\r\n";
    for (int i = 0; i < 1000000; ++i) out << "0123456789ABCDEF0123456789\r\n";
    out << RecordLine(*Record("real", 3)) << "\r\n";
  }
  LoadScores();
  EXPECT_EQ(RegName, "me");
  EXPECT_EQ(Names(), std::vector<std::string>{"real"});
}

TEST_F(ScoreFile, OverLongLineOne) {
  WriteLines({std::string(kMaxScoreLineLength + 2, '0'), RecordLine(*Record("r", 1))});
  LoadScores();
  EXPECT_EQ(RegName, "XXX");
  EXPECT_EQ(Names(), std::vector<std::string>{"r"});
}

TEST_F(ScoreFile, ResetPutsTheStartValuesBack) {
  MyName = "x";
  RegName = RegPass = "y";
  Highscores = {Record("z", 1)};
  AltScores = {Record("w", 1)};
  High = ThisIsHigh = HighTable[3] = Highscores.front();
  ResetScoreState();
  EXPECT_EQ(MyName, "Player");
  EXPECT_EQ(RegName, "");
  EXPECT_EQ(RegPass, "");
  EXPECT_TRUE(Highscores.empty());
  EXPECT_TRUE(AltScores.empty());
  EXPECT_EQ(High, nullptr);
  EXPECT_EQ(ThisIsHigh, nullptr);
  EXPECT_EQ(HighTable[3], nullptr);
  EXPECT_TRUE(GameUniqueKey.empty());
}

}  // namespace
}  // namespace cv
