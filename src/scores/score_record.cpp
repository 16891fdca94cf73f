// The score record's order and its text form. Reading is forgiving by design: missing fields
// read as 0 and junk reads as the number its leading digits make, so a damaged line costs at
// most that one record.
#include "scores/score_record.h"

#include <algorithm>
#include <charconv>

#include "engine/utilities.h"
#include "game_config.h"
#include "platform/number_text.h"

namespace cv {

ScoreList Highscores;
ScoreList AltScores;
ScoreRef High;
std::array<ScoreRef, 50> HighTable;
ScoreRef ThisIsHigh;

int32_t Scores::Compare(const Scores* other) const {
  if (other == nullptr) return 1;
  // The sign of other.Timestamp - Timestamp, found by comparing: the difference of two extreme
  // stamps read from a damaged file would not fit in 64 bits.
  if (other->Timestamp > Timestamp) return 1;
  if (other->Timestamp < Timestamp) return -1;
  return 0;
}

void SortScores(ScoreList& list) {
  // std::list::sort is a stable merge sort: on a tie it keeps the left element first, which is
  // what asking left.Compare(right) <= 0 does.
  list.sort([](const ScoreRef& a, const ScoreRef& b) {
    return a != nullptr && a->Compare(b.get()) < 0;
  });
}

const std::string& ScoreRecordMarker() {
  static const std::string marker(std::begin(config::kScoreMarkerCodes),
                                  std::end(config::kScoreMarkerCodes));
  return marker;
}

namespace {

// The fields of a text cut at a separator, numbered exactly as SplitText numbers them, but cut
// once instead of once per field: a record has 38 fields and the score file thousands of records.
// No reader asks beyond field 30, so the cutting stops after field 31, which also bounds the work
// on a hostile line of a million separators.
class Fields {
 public:
  static constexpr size_t kMaxFields = 31;

  Fields(std::string_view text, std::string_view separator) : trimmed_(Trimmed(text)) {
    size_t begin = 0;
    while (count_ < kMaxFields - 1) {
      const size_t found = trimmed_.find(separator, begin);
      if (found == std::string_view::npos) break;
      fields_[count_++] = trimmed_.substr(begin, found - begin);
      begin = found + separator.size();
    }
    separated_ = count_ > 0;
    fields_[count_++] = trimmed_.substr(begin);
  }

  bool Separated() const { return separated_; }

  // Field n, counted from 1 up to 30; "-+-" past the last one. Without any separator fields 1
  // and 2 are both the whole text.
  std::string_view operator[](int n) const {
    if (n < 1) n = 1;
    if (!separated_ && n <= 2) return trimmed_;
    if (static_cast<size_t>(n) > count_) return kMissingField;
    return fields_[static_cast<size_t>(n) - 1];
  }

 private:
  // Trim's rule (codes 0 to 32 off both ends) on a view, without copying the text.
  static std::string_view Trimmed(std::string_view t) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
  }

  std::string_view trimmed_;
  std::array<std::string_view, kMaxFields> fields_;
  size_t count_ = 0;
  bool separated_ = false;
};

int32_t AbsField(std::string_view field) { return plat::AbsSaturated(plat::TextToInt(field)); }

// A name may hold anything the name prompt lets through; "|" and the marker would split it.
std::string StoredName(std::string_view name) {
  std::string stored(name);
  std::replace(stored.begin(), stored.end(), '|', kNameSeparatorStandIn);
  const std::string& marker = ScoreRecordMarker();
  const char stand_in = marker[0] == kNameSeparatorStandIn ? '?' : kNameSeparatorStandIn;
  // Each pass turns one marker-starting character into another, so the loop ends.
  for (size_t at = stored.find(marker); at != std::string::npos; at = stored.find(marker)) {
    stored[at] = stand_in;
  }
  return stored;
}

void AppendNumber(std::string& text, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  text.append(digits, end);
}

}  // namespace

std::string ScoreRecordText(const Scores& r) {
  std::string text;
  text.reserve(400 + r.Name.size());
  AppendNumber(text, r.Score);
  text += '|';
  text += StoredName(r.Name);
  for (const int64_t v : {static_cast<int64_t>(r.Badges), r.Timestamp,
                          static_cast<int64_t>(r.Level), static_cast<int64_t>(r.GameMode),
                          static_cast<int64_t>(r.GameFlags), static_cast<int64_t>(r.Quit)}) {
    text += '|';
    AppendNumber(text, v);
  }
  text += ScoreRecordMarker();
  for (int k = 1; k <= 30; ++k) {
    if (k > 1) text += '|';
    AppendNumber(text, r.Best[k]);
  }
  return text;
}

ScoreRef ReadScoreRecord(std::string_view text) {
  const Fields halves(text, ScoreRecordMarker());
  const Fields f(halves[1], "|");
  if (!f.Separated()) return nullptr;

  auto r = std::make_shared<Scores>();
  r->Score = plat::TextToLong(f[1]);
  r->Name = Trim(f[2]);
  r->Badges = AbsField(f[3]);
  r->Timestamp = plat::TextToLong(f[4]);
  r->Level = AbsField(f[5]);
  r->GameMode = AbsField(f[6]);
  r->GameFlags = AbsField(f[7]);
  r->Quit = AbsField(f[8]);
  const Fields best(halves[2], "|");
  for (int k = 1; k <= 30; ++k) r->Best[k] = AbsField(best[k]);
  return r;
}

}  // namespace cv
