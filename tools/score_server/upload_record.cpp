// Checking an uploaded record. Numbers are read strictly and written back in plain decimal, so a
// stored table line always reads back in the game as the numbers the player sent.
#include "upload_record.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "score_server.h"
#include "scores/score_record.h"

namespace ku_score_server {

namespace {

constexpr size_t kRecordFields = 8;
constexpr size_t kMarkerField = 8;
constexpr size_t kUploadFields = 39;

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(separator, start);
    fields.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

// An optional "-" and decimal digits, nothing else, within [low, high].
bool ReadInteger(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty() || text[0] == '+') return false;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end && *value >= low && *value <= high;
}

bool ReadInt64(const std::string& text, int64_t* value) {
  return ReadInteger(text, std::numeric_limits<int64_t>::min(),
                     std::numeric_limits<int64_t>::max(), value);
}

bool ReadInt32(const std::string& text, int64_t* value) {
  return ReadInteger(text, std::numeric_limits<int32_t>::min(),
                     std::numeric_limits<int32_t>::max(), value);
}

}  // namespace

bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

bool HasMarkupOrSeparator(const std::string& text) {
  return text.find_first_of("<|\r\n") != std::string::npos;
}

bool ReadGameTables(const std::string& text, GameTables* tables, std::string* why) {
  GameTables read;
  for (const std::string& item : SplitAt(text, ',')) {
    // A "-" after the first character ends the range's first id; the first one is a sign.
    const size_t dash = item.find('-', 1);
    const std::string first = item.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
    int64_t low = 0, high = 0;
    if (!ReadInt32(first, &low) || !ReadInt32(last, &high)) {
      *why = "not a table id nor a range of them: \"" + item + "\"";
      return false;
    }
    if (low > high) {
      *why = "a range runs from its lower id to its higher: \"" + item + "\"";
      return false;
    }
    // A range of billions is refused before it is walked.
    const bool too_long = high - low >= static_cast<int64_t>(kMaxGameTables);
    for (int64_t id = low; id <= high && !too_long; ++id) read.insert(static_cast<int>(id));
    if (too_long || read.size() > kMaxGameTables) {
      *why = "more than " + std::to_string(kMaxGameTables) + " tables";
      return false;
    }
  }
  *tables = std::move(read);
  return true;
}

std::string SafeRecordName(const std::string& name) {
  std::string safe = name.substr(0, kMaxRecordNameLength);
  for (char& c : safe) {
    if (HasControlCharacter(std::string(1, c)) || HasMarkupOrSeparator(std::string(1, c))) c = '_';
  }
  return safe;
}

bool ParseUploadRecord(const std::string& text, UploadedRecord* out, std::string* why) {
  std::vector<std::string> f = SplitAt(text, '|');
  // A name that holds "|" comes as more fields: those between the score and the last 37 are
  // the name's, when the marker stands where it then belongs.
  if (f.size() > kUploadFields &&
      f[f.size() - (kUploadFields - kMarkerField)] == cv::ScoreRecordMarker()) {
    const size_t extra = f.size() - kUploadFields;
    for (size_t i = 2; i <= 1 + extra; ++i) f[1] += "|" + f[i];
    f.erase(f.begin() + 2, f.begin() + 2 + static_cast<std::ptrdiff_t>(extra));
  }
  if (f.size() != kUploadFields) {
    *why = "Bad record: " + std::to_string(kUploadFields) + " fields expected";
    return false;
  }
  int64_t numbers[kUploadFields] = {};
  for (size_t i = 0; i < kUploadFields; ++i) {
    if (i == 1 || i == kMarkerField) continue;
    // The score and the time stamp are 64-bit numbers; every other number is 32-bit.
    const bool ok = i == 0 || i == 3 ? ReadInt64(f[i], &numbers[i]) : ReadInt32(f[i], &numbers[i]);
    if (!ok) {
      *why = "Bad record: field " + std::to_string(i + 1) + " is not a number";
      return false;
    }
  }
  // The game reads the selectors as absolute values and shows only the records of the shown
  // table: a table id made up of negative or overflowing parts (mode 100 and level -1 make
  // table 0) would fill a table with records its players never see. Each part in its range
  // adds up to one table id alone.
  const int64_t mode = numbers[5], level = numbers[4], flags = numbers[6];
  if (mode < 0 || mode > kMaxMode) {
    *why = "Bad record: the mode must be 0 to " + std::to_string(kMaxMode);
    return false;
  }
  if (level < 0 || level > kMaxLevel) {
    *why = "Bad record: the level must be 0 to " + std::to_string(kMaxLevel);
    return false;
  }
  if (flags < 0) {
    *why = "Bad record: the flags must not be negative";
    return false;
  }
  // The game draws a score's last twelve digits: one it cannot show is none it could have made.
  if (numbers[0] < 0 || numbers[0] > kMaxScore) {
    *why = "Bad record: the score must be 0 to " + std::to_string(kMaxScore);
    return false;
  }
  const int64_t table = mode + 100 * level + 1000 * flags;
  if (table > std::numeric_limits<int32_t>::max()) {
    *why = "Bad record: no such table";
    return false;
  }
  // A name the table cannot hold is kept made safe, not refused: the game drops the reply, so a
  // refusal would lose every record of its player without a word.
  const std::string name = SafeRecordName(f[1]);
  out->table = static_cast<int>(table);
  out->best.score = numbers[0];
  std::string& record_line = out->best.record_line;
  record_line.clear();
  for (size_t i = 0; i < kRecordFields; ++i) {
    if (i > 0) record_line += '|';
    record_line += i == 1 ? name : std::to_string(numbers[i]);
  }
  std::string& values_line = out->best.values_line;
  values_line.clear();
  for (size_t i = kMarkerField + 1; i < kUploadFields; ++i) {
    if (i > kMarkerField + 1) values_line += '|';
    values_line += std::to_string(numbers[i]);
  }
  return true;
}

}  // namespace ku_score_server
