// Reading and writing the local score file. The reader trusts nothing: every line must pass the
// scrambler's checks, over-long lines are skipped, and the list is sorted once at the end
// (a stable sort, so the order is the one a sort after every line would give).
//
// Two copies of the game may share the file, each holding the list it read at start. A save
// therefore reads the file again under a lock and keeps whatever another copy wrote since: the
// records this run never read, and the account when this run did not change it.
#include "scores/score_file.h"

#include <map>
#include <optional>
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

namespace {

struct ScoreFileContents {
  std::string reg_name;
  std::string reg_pass;
  // In file order.
  std::vector<ScoreRef> records;
};

// Records compare as the text a read gives back, so a record is the same record when every field
// is; a count per text, since two games can leave records alike in every field.
using RecordCounts = std::map<std::string, int>;

// The file as this run last read or wrote it: what it may replace without losing another copy's work.
struct FileAsSeen {
  RecordCounts records;
  std::string reg_name;
  std::string reg_pass;
};
FileAsSeen g_seen;

std::optional<ScoreFileContents> ReadContents(const std::string& path, size_t max_line_length) {
  if (plat::FileType(path) != 1) return std::nullopt;
  plat::TextReader in(path);
  if (!in.IsOpen()) return std::nullopt;

  ScoreFileContents contents;
  bool too_long = false;
  std::string line = in.ReadLine(max_line_length, &too_long);
  const std::string token = too_long ? std::string(kScrambleFailed) : Unscramble(line, RegKey);
  contents.reg_name = SplitText(token, "|", 1, 0);
  contents.reg_pass = SplitText(token, "|", 2, 0);
  do {
    line = in.ReadLine(max_line_length, &too_long);
    if (too_long) continue;
    ScoreRef record = ReadScoreRecord(line.size() > 2 ? Unscramble(line, "") : line);
    if (record != nullptr) contents.records.push_back(std::move(record));
  } while (!in.Eof());
  return contents;
}

RecordCounts CountRecords(const std::vector<ScoreRef>& records) {
  RecordCounts counts;
  for (const ScoreRef& record : records) ++counts[ScoreRecordText(*record)];
  return counts;
}

// The records of the file now that this run has not read go into the list: another copy saved
// them after this run read the file. A record this run read and then pruned stays pruned.
void KeepRecordsSavedElsewhere(const std::vector<ScoreRef>& on_disk, ScoreList& list) {
  RecordCounts read = g_seen.records;
  for (const ScoreRef& record : on_disk) {
    int& left = read[ScoreRecordText(*record)];
    if (left > 0) {
      --left;
      continue;
    }
    list.push_back(record);
  }
}

}  // namespace

int ReadScoreFile(const std::string& path, size_t max_line_length) {
  const std::optional<ScoreFileContents> contents = ReadContents(path, max_line_length);
  if (!contents) return 0;
  RegName = contents->reg_name;
  RegPass = contents->reg_pass;

  Highscores.clear();
  int count = 0;
  for (const ScoreRef& record : contents->records) {
    if (++count == 1) MyName = record->Name;
    Highscores.push_back(record);
    High = record;
  }
  SortScores(Highscores);
  g_seen = {CountRecords(contents->records), RegName, RegPass};
  return 0;
}

int LoadScores() { return ReadScoreFile(GameFilePath(kScoreFileName), kMaxScoreLineLength); }

int SaveScores() {
  const std::string path = GameFilePath(kScoreFileName);
  // The file is read again and replaced only while no other copy can do the same in between.
  const plat::FileLock lock = LockForSave(path);
  std::string reg_name = RegName;
  std::string reg_pass = RegPass;
  // What this save writes; the run takes it only once the file holds it, so that a save that
  // fails leaves the records found in the file to be found new again, and added once, next time.
  ScoreList list = Highscores;
  if (const std::optional<ScoreFileContents> now = ReadContents(path, kMaxScoreLineLength)) {
    KeepRecordsSavedElsewhere(now->records, list);
    if (RegName == g_seen.reg_name && RegPass == g_seen.reg_pass) {
      reg_name = now->reg_name;
      reg_pass = now->reg_pass;
    }
  }

  std::vector<std::string> lines;
  lines.reserve(list.size() + 1);
  lines.push_back(Scramble(reg_name + "|" + reg_pass, RegKey));
  SortScores(list);
  std::vector<ScoreRef> written;
  for (const ScoreRef& record : list) {
    if (record == nullptr) continue;
    // Online records (negative mode) belong to the server's table, not to this file.
    if (record->GameMode < 0) continue;
    const std::string text = ScoreRecordText(*record);
    lines.push_back(Scramble(text, ""));
    // Kept as a later read would give it back (absolute values, a trimmed name).
    if (ScoreRef back = ReadScoreRecord(text)) written.push_back(std::move(back));
  }
  // The first line is the account's token: the file is the owner's alone.
  const plat::SaveResult saved = plat::SaveLines(path, lines, {.private_file = true});
  if (saved.saved != plat::Saved::kReplaced && saved.saved != plat::Saved::kInPlace) {
    Debug("\tCould not save scores");
    SortScores(Highscores);
  } else {
    LogWhereSaved(saved, path);
    Highscores = std::move(list);
    g_seen = {CountRecords(written), RegName, RegPass};
  }
  for (const ScoreRef& record : Highscores) {
    if (record != nullptr) High = record;
  }
  return 0;
}

void ForgetScoreFileSeen() { g_seen = {}; }

}  // namespace cv
