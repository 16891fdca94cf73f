// The score record Scores, its newest-first order, the two record lists, the cursors that point
// into them, and the one-line record text that the score file and the online upload carry.
// Records are shared: a list, the hiscore table and the cursors may all hold the same record, so
// removing it from a list never leaves another holder dangling.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace cv {

struct Scores {
  int64_t Score = 0;
  // Pseudo-seconds, see time_stamps.h.
  int64_t Timestamp = 0;
  // Bit k-1 set for badge k.
  int32_t Badges = 0;
  std::string Name;
  // Slots 1 to 30; slot 0 is unused. Best[30] = 1 marks a completed run.
  std::array<int32_t, 31> Best{};
  int32_t Level = 0;
  // 0 or more for a local record; an online record holds minus one minus its mode.
  int32_t GameMode = 0;
  int32_t GameFlags = 0;
  int32_t Quit = 0;

  // Negative when this record is newer than other, 0 for equal stamps, positive when older.
  // A null other is no record at all and gives 1, so this record sorts after it.
  int32_t Compare(const Scores* other) const;
};

using ScoreRef = std::shared_ptr<Scores>;
using ScoreList = std::list<ScoreRef>;

// The local records and the downloaded online table, both kept newest first.
extern ScoreList Highscores;
extern ScoreList AltScores;
// The cursor of every walk over a score list; left on the record made last.
extern ScoreRef High;
// The hiscore panel's table (slots 1 to 25 used) and its best record, read by the online upload.
extern std::array<ScoreRef, 50> HighTable;
extern ScoreRef ThisIsHigh;

// Stable sort, newest first; records with equal stamps keep their order.
void SortScores(ScoreList& list);

// The 13-character text between a record's eight fields and its thirty values.
const std::string& ScoreRecordMarker();

// The character that stands in for a "|" (or a marker) inside a stored name, so that the name
// cannot shift the fields that follow it.
inline constexpr char kNameSeparatorStandIn = '!';

// The record's one-line text: eight fields joined by "|" (Name second, Timestamp fourth), the
// marker, then Best[1] to Best[30] joined by "|".
std::string ScoreRecordText(const Scores& record);
// Reads a record from its text; null when the part before the marker holds no "|".
ScoreRef ReadScoreRecord(std::string_view text);

}  // namespace cv
