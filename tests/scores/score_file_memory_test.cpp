// What a save of the score file remembers for the next one: the account as it wrote it, so a
// change of either half is this run's to keep and an untouched account is the other copy's to
// change, and its records as a reader gives them back, so a later save finds each of them once.
// Every check reads the file on disk itself: reading it with LoadScores would reset that memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scores/score_file.h"
#include "scores/score_file_fixture.h"
#include "scores/score_record.h"
#include "scores/scrambler.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;

class ScoreFileMemory : public test::ScoreFileFixture {
 protected:
  // What another copy of the game leaves: the file it writes.
  static void OtherCopySaves(const std::string& account, const std::vector<ScoreRef>& records) {
    std::string bytes = Scramble(account, RegKey) + "\r\n";
    for (const ScoreRef& r : records) bytes += Scramble(ScoreRecordText(*r), "") + "\r\n";
    GameFolder::WriteFile(kScoreFileName, bytes);
  }
};

// The other copy saves a new account after this run read "me|pw". Whatever this run changed, a
// name or a password alone, is this run's and is written; an account it left as read is the other
// copy's. After this run's save the other copy saves yet another account, and this run, having
// changed nothing since, must leave it: what it wrote is what it now holds as read.
TEST_F(ScoreFileMemory, EitherHalfOfTheAccountChangedIsThisRunsUntilItIsSaved) {
  struct Case {
    const char* name;
    const char* reg_name;
    const char* reg_pass;
    const char* saved;
  } cases[] = {
      {"left as read", "me", "pw", "new|key"},
      {"password changed", "me", "changed", "me|changed"},
      {"password emptied", "me", "", "me|"},
      {"name changed", "you", "pw", "you|pw"},
      {"both changed", "you", "changed", "you|changed"},
  };
  for (const Case& c : cases) {
    ResetScoreState();
    GetUniqueKey();
    OtherCopySaves("me|pw", {Record("old", 10)});
    LoadScores();
    RegName = c.reg_name;
    RegPass = c.reg_pass;
    OtherCopySaves("new|key", {Record("old", 10)});
    SaveScores();
    const std::string old_text = ScoreRecordText(*Record("old", 10));
    EXPECT_EQ(ScoreFileTexts(), (std::vector<std::string>{c.saved, old_text})) << c.name;

    OtherCopySaves("third|copy", {Record("old", 10)});
    SaveScores();
    EXPECT_EQ(ScoreFileTexts(), (std::vector<std::string>{"third|copy", old_text})) << c.name << ", saved again";
    EXPECT_EQ(RegName + "|" + RegPass, std::string(c.reg_name) + "|" + c.reg_pass) << c.name;
  }
}

// A game of this run saved twice is in the file once, and the second save, finding only what the
// first wrote, writes the same bytes again. The file keeps the record's text as the run held it,
// negative fields and all, while a read gives the absolute values and a trimmed name back: what
// the first save remembers must be that read-back record, or the second save takes the record on
// disk for another copy's game and writes it a second time.
TEST_F(ScoreFileMemory, ASecondSaveFindsEachRecordOnceAndWritesTheSameFile) {
  struct Case {
    const char* name;
    void (*shape)(Scores&);
  } cases[] = {
      {"plain", [](Scores&) {}},
      {"negative badges", [](Scores& r) { r.Badges = -3; }},
      {"negative level, flags and quit", [](Scores& r) {
         r.Level = -2;
         r.GameFlags = -5;
         r.Quit = -1;
       }},
      {"negative best values", [](Scores& r) {
         r.Best[1] = -7;
         r.Best[30] = -1;
       }},
      {"the most negative value", [](Scores& r) { r.Best[12] = INT32_MIN; }},
      {"a name with blanks around it", [](Scores& r) { r.Name = "  spaced  "; }},
  };
  for (const Case& c : cases) {
    ResetScoreState();
    GetUniqueKey();
    const ScoreRef stored = Record("stored", 100);
    OtherCopySaves("|", {stored});
    LoadScores();
    const ScoreRef game = Record("this run", 200);
    c.shape(*game);
    Highscores.push_back(game);

    SaveScores();
    const std::string first = GameFolder::ReadFile(kScoreFileName);
    EXPECT_EQ(ScoreFileTexts(),
              (std::vector<std::string>{"|", ScoreRecordText(*game), ScoreRecordText(*stored)}))
        << c.name;
    SaveScores();
    EXPECT_EQ(GameFolder::ReadFile(kScoreFileName), first) << c.name;
    EXPECT_EQ(Highscores.size(), 2u) << c.name;
  }
}

// The other copy, starting after this run's save, reads this run's game and adds its own. This
// run's next save must take only the other copy's game from the file.
TEST_F(ScoreFileMemory, AGameAnotherCopyAddsAfterThisRunsSaveJoinsOnce) {
  LoadScores();
  const ScoreRef game = Record("this run", 200);
  game->Badges = -6;
  Highscores.push_back(game);
  SaveScores();

  std::vector<ScoreRef> other_copy = RecordsInFile();  // this run's game as the other copy reads it
  ASSERT_EQ(other_copy.size(), 1u);
  const ScoreRef theirs = Record("other copy", 300);
  other_copy.insert(other_copy.begin(), theirs);
  OtherCopySaves("|", other_copy);
  SaveScores();
  EXPECT_EQ(ScoreFileTexts(),
            (std::vector<std::string>{"|", ScoreRecordText(*theirs), ScoreRecordText(*game)}));
}

}  // namespace
}  // namespace cv
