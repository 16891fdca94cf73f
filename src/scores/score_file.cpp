// Reading and writing the local score file. The reader trusts nothing: every line must pass the
// scrambler's checks, over-long lines are skipped, and the list is sorted once at the end
// (a stable sort, so the order is the one a sort after every line would give).
//
// Two copies of the game may share the file, each holding the list it read at start. A save
// therefore reads the file again under a lock and keeps whatever another copy wrote since: the
// records this run never read, and the account when this run did not change it.
#include "scores/score_file.h"

#include <map>
#include <vector>

#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_outcome.h"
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

void ReadToken(const std::string& token, ScoreFileContents& contents) {
  contents.reg_name = SplitText(token, "|", 1, 0);
  contents.reg_pass = SplitText(token, "|", 2, 0);
}

ScoreRef ReadRecordLine(const std::string& line) {
  return ReadScoreRecord(line.size() > 2 ? Unscramble(line, "") : line);
}

// The file, and what a read of it found.
struct FileRead {
  FileFound found;
  ScoreFileContents contents;
};

FileRead ReadContents(const std::string& path, size_t max_line_length) {
  plat::TextReader in(path);
  FileRead read{FoundBy(in), {}};
  if (read.found.kind != FileFound::kFile) return read;
  bool too_long = false;
  std::string line = in.ReadLine(max_line_length, &too_long);
  ReadToken(too_long ? std::string(kScrambleFailed) : Unscramble(line, RegKey), read.contents);
  do {
    line = in.ReadLine(max_line_length, &too_long);
    if (too_long) continue;
    if (ScoreRef record = ReadRecordLine(line)) read.contents.records.push_back(std::move(record));
  } while (!in.Eof());
  // A read that failed part-way is no file read: what it gave is not the file.
  read.found = FoundBy(in);
  if (read.found.kind != FileFound::kFile) read.contents = {};
  return read;
}

// The kept saves beside the file that read as score files (their token reads back, as every save
// of ours writes one): what they hold, and where, to be removed once the file holds it.
struct KeptScores {
  std::vector<KeptSave> saves;
  std::vector<ScoreFileContents> contents;
};

// Where the file is written, and where it lies in the player's own folder.
SavedFile ScoreFile() { return {GameFilePath(kScoreFileName), PlayerGameFilePath(kScoreFileName), "scores"}; }

// A save leaves out this copy's own kept saves (their games are in its list already) but removes
// them with the others once the file holds the list.
KeptScores ReadKeptScores(const SavedFile& file, size_t max_line_length, bool with_own) {
  KeptScores kept;
  for (KeptSave& save : ReadKeptSaves(file.path, file.player_path, max_line_length)) {
    if (save.own && !with_own) {
      kept.saves.push_back(std::move(save));
      continue;
    }
    const std::string token = Unscramble(save.lines[0], RegKey);
    if (token == kScrambleFailed) continue;  // not a save of ours: left alone
    ScoreFileContents contents;
    ReadToken(token, contents);
    for (size_t i = 1; i < save.lines.size(); ++i) {
      if (ScoreRef record = ReadRecordLine(save.lines[i])) contents.records.push_back(std::move(record));
    }
    kept.saves.push_back(std::move(save));
    kept.contents.push_back(std::move(contents));
  }
  return kept;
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

// The file and the kept saves together. A kept save holds the games its copy's session added; a
// record already held is not added again, so a kept save brought in once whose removal failed
// (or one kept in both places a save keeps) adds nothing twice. The file's account stands, or a
// kept one where the file has none.
ScoreFileContents Together(ScoreFileContents file, const std::vector<ScoreFileContents>& kept) {
  RecordCounts counts = CountRecords(file.records);
  for (const ScoreFileContents& save : kept) {
    RecordCounts left = counts;
    for (const ScoreRef& record : save.records) {
      const std::string text = ScoreRecordText(*record);
      if (left[text] > 0) {
        --left[text];
        continue;
      }
      ++counts[text];
      file.records.push_back(record);
    }
    if (file.reg_name.empty() && file.reg_pass.empty()) {
      file.reg_name = save.reg_name;
      file.reg_pass = save.reg_pass;
    }
  }
  return file;
}

// What a save writes: the account's token, then the records newest first (the list is sorted so),
// less the online ones; *written gets the records as a later read would give them back.
std::vector<std::string> ScoreFileLines(const std::string& reg_name, const std::string& reg_pass, ScoreList& list,
                                        std::vector<ScoreRef>* written) {
  std::vector<std::string> lines;
  lines.reserve(list.size() + 1);
  lines.push_back(Scramble(reg_name + "|" + reg_pass, RegKey));
  SortScores(list);
  for (const ScoreRef& record : list) {
    if (record == nullptr) continue;
    // Online records (negative mode) belong to the server's table, not to this file.
    if (record->GameMode < 0) continue;
    const std::string text = ScoreRecordText(*record);
    lines.push_back(Scramble(text, ""));
    // Kept as a later read would give it back (absolute values, a trimmed name).
    if (ScoreRef back = ReadScoreRecord(text)) written->push_back(std::move(back));
  }
  return lines;
}

// What this copy's session adds to the file as this run last read or wrote it: its new games, with
// the account, in the file's own format; nothing when it added no game and left the account as it
// was. Games it read from other copies' kept saves stay in those, so a kept file never grows by
// what it did not add.
std::vector<std::string> SessionScoreLines() {
  RecordCounts seen = g_seen.records;
  ScoreList added;
  for (const ScoreRef& record : Highscores) {
    if (record == nullptr || record->GameMode < 0) continue;
    int& left = seen[ScoreRecordText(*record)];
    if (left > 0) {
      --left;
      continue;
    }
    added.push_back(record);
  }
  if (added.empty() && RegName == g_seen.reg_name && RegPass == g_seen.reg_pass) return {};
  std::vector<ScoreRef> written;
  return ScoreFileLines(RegName, RegPass, added, &written);
}

// What a save that lands leaves the run with: the list the file now holds, as a read gives it back,
// and the kept saves it brought in.
struct Landing {
  ScoreList list;
  std::vector<ScoreRef> written;
  std::vector<KeptSave> folded;
  // The lines written, held to the end of the save: freed at once, their megabytes would go back
  // to the system only to be asked for again by what the save does next.
  std::vector<std::string> lines;
};

// Reads the file again and puts the list in its place: what became of it, and what it landed.
SaveOutcome PutScoresInPlace(const SavedFile& target, const plat::FileLock& lock, Landing& landing) {
  if (lock.outcome() == plat::FileLock::Outcome::kGivenUp) return SaveOutcome::WaitedOut(lock.WaitedMs());
  std::string reg_name = RegName;
  std::string reg_pass = RegPass;
  // What this save writes; the run takes it only once the file holds it, so that a save that
  // fails leaves the records found in the file to be found new again, and added once, next time.
  landing.list = Highscores;
  const FileRead file = ReadContents(target.path, kMaxScoreLineLength);
  // What could not be read whole is never replaced: it may hold games this run knows nothing of.
  if (!MayReplace(file.found)) return SaveOutcome::LeftAlone(file.found);
  KeptScores kept = ReadKeptScores(target, kMaxScoreLineLength, false);
  if (file.found.kind == FileFound::kFile || !kept.contents.empty()) {
    const ScoreFileContents now = Together(file.contents, kept.contents);
    KeepRecordsSavedElsewhere(now.records, landing.list);
    if (RegName == g_seen.reg_name && RegPass == g_seen.reg_pass) {
      reg_name = now.reg_name;
      reg_pass = now.reg_pass;
    }
  }
  landing.folded = std::move(kept.saves);
  landing.lines = ScoreFileLines(reg_name, reg_pass, landing.list, &landing.written);
  // The first line is the account's token: the file is the owner's alone.
  return SaveOutcome::Of(plat::SaveLines(target.path, landing.lines, {.private_file = true}));
}

}  // namespace

int ReadScoreFile(const std::string& path, size_t max_line_length) {
  const FileRead file = ReadContents(path, max_line_length);
  const SavedFile target = path == GameFilePath(kScoreFileName) ? ScoreFile() : SavedFile{path, "", "scores"};
  KeptScores kept = ReadKeptScores(target, max_line_length, true);
  // What this copy kept before is in the list now: a later keep makes a file of its own.
  ForgetOwnKeptSaves(kept.saves);
  if (file.found.kind != FileFound::kFile && kept.saves.empty()) return 0;
  const ScoreFileContents contents = Together(file.contents, kept.contents);
  RegName = contents.reg_name;
  RegPass = contents.reg_pass;

  Highscores.clear();
  int count = 0;
  for (const ScoreRef& record : contents.records) {
    if (++count == 1) MyName = record->Name;
    Highscores.push_back(record);
    High = record;
  }
  SortScores(Highscores);
  g_seen = {CountRecords(contents.records), RegName, RegPass};
  return 0;
}

int LoadScores() { return ReadScoreFile(GameFilePath(kScoreFileName), kMaxScoreLineLength); }

int SaveScores() {
  const SavedFile target = ScoreFile();
  // The file is read again and replaced only while no other copy can do the same in between.
  const plat::FileLock lock = LockForSave(target.path);
  Landing landing;
  const SaveOutcome outcome = PutScoresInPlace(target, lock, landing);
  if (SettleSave(target, outcome, SessionScoreLines, landing.folded)) {
    Highscores = std::move(landing.list);
    g_seen = {CountRecords(landing.written), RegName, RegPass};
  }
  SortScores(Highscores);
  for (const ScoreRef& record : Highscores) {
    if (record != nullptr) High = record;
  }
  return 0;
}

void ForgetScoreFileSeen() { g_seen = {}; }

}  // namespace cv
