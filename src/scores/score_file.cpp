// Reading and writing the local score file. The reader trusts nothing: every line must pass the
// scrambler's checks, over-long lines are skipped, and the list is sorted once at the end
// (a stable sort, so the order is the one a sort after every line would give).
#include "scores/score_file.h"

#include <vector>

#include "engine/debug_log.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/files.h"
#include "scores/score_record.h"
#include "scores/scrambler.h"

namespace cv {

std::string RegName;
std::string RegPass;
std::string MyName = "Player";

int ReadScoreFile(const std::string& path, size_t max_line_length) {
  if (plat::FileType(path) != 1) return 0;
  plat::TextReader in(path);
  if (!in.IsOpen()) return 0;

  bool too_long = false;
  std::string line = in.ReadLine(max_line_length, &too_long);
  const std::string token = too_long ? std::string(kScrambleFailed) : Unscramble(line, RegKey);
  RegName = SplitText(token, "|", 1, 0);
  RegPass = SplitText(token, "|", 2, 0);

  Highscores.clear();
  int count = 0;
  do {
    line = in.ReadLine(max_line_length, &too_long);
    if (too_long) continue;
    const ScoreRef record = ReadScoreRecord(line.size() > 2 ? Unscramble(line, "") : line);
    if (record == nullptr) continue;
    if (++count == 1) MyName = record->Name;
    Highscores.push_back(record);
    High = record;
  } while (!in.Eof());
  SortScores(Highscores);
  return 0;
}

int LoadScores() { return ReadScoreFile(GameFilePath(kScoreFileName), kMaxScoreLineLength); }

int SaveScores() {
  std::vector<std::string> lines;
  lines.reserve(Highscores.size() + 1);
  lines.push_back(Scramble(RegName + "|" + RegPass, RegKey));
  SortScores(Highscores);
  for (const ScoreRef& record : Highscores) {
    if (record == nullptr) continue;
    High = record;
    // Online records (negative mode) belong to the server's table, not to this file.
    if (record->GameMode >= 0) lines.push_back(Scramble(ScoreRecordText(*record), ""));
  }
  // The first line is the account's token: the file is the owner's alone.
  if (!plat::WritePrivateLinesAtomically(GameFilePath(kScoreFileName), lines)) Debug("\tCould not save scores");
  return 0;
}

}  // namespace cv
