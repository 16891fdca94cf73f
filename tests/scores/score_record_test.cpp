// The score record: its newest-first order, and its text form both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "engine/utilities.h"
#include "platform/number_text.h"
#include "scores/score_record.h"

namespace cv {
namespace {

// Builds a record with just a stamp and a name, the two things the order tests look at; the other
// fields keep the values a new Scores starts with.
ScoreRef Stamped(int64_t stamp, const std::string& name = "") {
  auto r = std::make_shared<Scores>();
  r->Timestamp = stamp;
  r->Name = name;
  return r;
}

// Joins count zeros with bars and no bar at either end, so Zeros(3) is "0|0|0" and Zeros(30) is 59
// characters long.
std::string Zeros(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i == 0 ? "0" : "|0");
  return s;
}

// The sign is reversed against the stamps: a larger, newer stamp gives a negative result, which
// puts the newer record first in an ascending sort.
TEST(ScoreOrder, CompareGivesTheSignOfTheStampDifference) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t mine, other;
    int sign;
  };
  const Case cases[] = {
      {10, 10, 0},
      {11, 10, -1},
      {10, 11, 1},
      {0, 65150656496, 1},  // more than 2^31 apart
      {65150656496, 0, -1},
      {kMin, kMax, 1},  // the difference would not fit in 64 bits
      {kMax, kMin, -1},
  };
  for (const Case& c : cases) {
    // The temporary record behind get() lives until the end of this statement, so the raw pointer
    // stays valid for the whole call.
    const int32_t result = Stamped(c.mine)->Compare(Stamped(c.other).get());
    // Reduces the result to -1, 0 or 1, so the table fixes the sign and leaves Compare free to
    // return another magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.mine << " vs " << c.other;
  }
  EXPECT_EQ(Stamped(5)->Compare(nullptr), 1);
}

// Sorting after every push repeats the sort on a list already in order, where an unstable sort
// could swap the equal stamps a, b and c. Then 50 must stay at the end and 200 must move from the
// end to the front.
TEST(ScoreOrder, SortIsNewestFirstAndStableForEqualStamps) {
  ScoreList list;
  for (const char* name : {"a", "b", "c"}) {
    list.push_back(Stamped(100, name));
    SortScores(list);
  }
  list.push_back(Stamped(50, "old"));
  SortScores(list);
  list.push_back(Stamped(200, "new"));
  SortScores(list);
  SortScores(list);

  std::vector<std::string> names;
  for (const ScoreRef& r : list) names.push_back(r->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"new", "a", "b", "c", "old"}));
}

// The list, ThisIsHigh and HighTable share ownership of a record, so clearing the list must not
// free one that the other two still point to.
TEST(ScoreOrder, RecordsOutliveTheListThatHeldThem) {
  Highscores.clear();
  Highscores.push_back(Stamped(1, "kept"));
  ThisIsHigh = Highscores.front();
  HighTable[1] = Highscores.front();
  Highscores.clear();
  ASSERT_NE(ThisIsHigh, nullptr);
  EXPECT_EQ(ThisIsHigh->Name, "kept");
  EXPECT_EQ(HighTable[1], ThisIsHigh);
  // These are globals and a plain TEST has no fixture to reset them, so they are emptied here to
  // keep the record from reaching later tests.
  ThisIsHigh = nullptr;
  HighTable[1] = nullptr;
}

TEST(ScoreRecordText, FreshRecordGivesZeroFieldsAroundTheMarker) {
  const std::string text = ScoreRecordText(Scores{});
  // 14 characters for the eight fields with their seven bars (the name is empty), 13 for the
  // marker and 59 for the thirty zeros make 86.
  EXPECT_EQ(text.size(), 86u);
  EXPECT_EQ(text, "0||0|0|0|0|0|0" + ScoreRecordMarker() + Zeros(30));
}

TEST(ScoreRecordText, MarkerHasTheAgreedForm) {
  const std::string& marker = ScoreRecordMarker();
  ASSERT_EQ(marker.size(), 13u);
  bool high = false;
  for (const char c : marker) {
    // Where char is signed, a byte above 127 would be negative and fail the check against 33,
    // hence the cast.
    const int code = static_cast<unsigned char>(c);
    EXPECT_GE(code, 33);
    // A bar inside the marker would be taken for a field separator.
    EXPECT_NE(c, '|');
    high = high || code > 127;
  }
  EXPECT_TRUE(high);
}

TEST(ScoreRecordText, RoundTripKeepsValuesTrimsNamesAndMakesSmallFieldsNonNegative) {
  Scores r;
  r.Score = -5;
  r.Timestamp = 65150656496;
  r.Name = "  Ann Lee \t";
  r.Badges = -5;
  r.Level = -6;
  r.GameMode = 7;
  r.GameFlags = -8;
  r.Quit = std::numeric_limits<int32_t>::min();
  // Odd entries are positive and even ones negative: Best[2] is written as -2000 and must read
  // back as 2000. Best[0] is not set here and must come back as 0.
  for (int k = 1; k <= 30; ++k) r.Best[k] = (k % 2 == 0 ? -1 : 1) * k * 1000;

  const ScoreRef back = ReadScoreRecord(ScoreRecordText(r));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Score, -5);
  EXPECT_EQ(back->Timestamp, 65150656496);
  EXPECT_EQ(back->Name, "Ann Lee");
  EXPECT_EQ(back->Badges, 5);
  EXPECT_EQ(back->Level, 6);
  EXPECT_EQ(back->GameMode, 7);
  EXPECT_EQ(back->GameFlags, 8);
  // The most negative value has no positive twin; it reads as the largest one.
  EXPECT_EQ(back->Quit, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(back->Best[0], 0);
  for (int k = 1; k <= 30; ++k) EXPECT_EQ(back->Best[k], k * 1000) << "Best " << k;
}

TEST(ScoreRecordText, NameHoldingSeparatorsCannotShiftTheFields) {
  Scores r;
  // The name holds both separators. Were the marker left whole inside it, the text would be cut
  // there and the fields after the name, such as the stamp, would read as 0.
  r.Name = "a|b|c" + ScoreRecordMarker() + "d";
  r.Timestamp = 123456;
  r.Level = 3;
  r.Best[1] = 42;
  const ScoreRef back = ReadScoreRecord(ScoreRecordText(r));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Timestamp, 123456);
  EXPECT_EQ(back->Level, 3);
  EXPECT_EQ(back->Best[1], 42);
  EXPECT_EQ(back->Name.substr(0, 5), "a!b!c");
  // Bars are replaced one for one, so the length must not change. What becomes of the marker's own
  // bytes is left open; the check above covers just the five characters before them.
  EXPECT_EQ(back->Name.size(), r.Name.size());
  EXPECT_EQ(back->Name.find('|'), std::string::npos);
}

TEST(ScoreRecordText, ReadingOddTexts) {
  const std::string marker = ScoreRecordMarker();
  EXPECT_EQ(ReadScoreRecord("XXX"), nullptr);
  EXPECT_EQ(ReadScoreRecord(""), nullptr);
  // The bars after the marker do not count: the part before it is "12", which has no bar, so there
  // is no record.
  EXPECT_EQ(ReadScoreRecord("12" + marker + "1|2|3"), nullptr);

  // Without the marker both halves are the whole text: the eight fields are also Best 1 to 8.
  const ScoreRef no_marker = ReadScoreRecord("9|Bo|-3|77|4|5|6|-7");
  ASSERT_NE(no_marker, nullptr);
  EXPECT_EQ(no_marker->Score, 9);
  EXPECT_EQ(no_marker->Name, "Bo");
  EXPECT_EQ(no_marker->Timestamp, 77);
  // "Bo" is no number and reads as 0, while -3 and -7 lose their sign as Best values do.
  const int32_t expected_best[] = {9, 0, 3, 77, 4, 5, 6, 7};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(no_marker->Best[k], expected_best[k - 1]) << k;
  for (int k = 9; k <= 30; ++k) EXPECT_EQ(no_marker->Best[k], 0) << k;

  // Missing fields read as 0; "|" alone is a record of zeros with an empty name.
  const ScoreRef short_one = ReadScoreRecord("15|Cy|2");
  ASSERT_NE(short_one, nullptr);
  EXPECT_EQ(short_one->Badges, 2);
  EXPECT_EQ(short_one->Timestamp, 0);
  EXPECT_EQ(short_one->Quit, 0);
  const ScoreRef bar = ReadScoreRecord("|");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Score, 0);
  EXPECT_EQ(bar->Name, "");

  // Numbers too large for their field saturate instead of wrapping into nonsense.
  const ScoreRef huge =
      ReadScoreRecord("99999999999999999999999|x|99999999999|-99999999999999999999");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->Score, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(huge->Badges, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(huge->Timestamp, std::numeric_limits<int64_t>::min());
}

// The record reader cuts each text once; it must number the fields exactly as SplitText does.
TEST(ScoreRecordText, ReaderAgreesWithFieldByFieldSplitting) {
  const std::string marker = ScoreRecordMarker();
  const std::string pieces[] = {"|", "||", marker, " ", "\t", "-", "12", "x", "$1F", "%101", "9"};
  // A fixed seed gives the same 3000 texts in every run, so a failure can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition.
  uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // The shift takes the upper half of the state, as the low bits of such a generator repeat
    // quickly. The result fits in an int without turning negative, so count is 0 to 59, and 0
    // gives the empty text.
    const int count = static_cast<int>(next() >> 16) % 60;
    for (int i = 0; i < count; ++i) text += pieces[(next() >> 16) % std::size(pieces)];

    // Part 1 ends at the first marker and part 2 lies between the first and the second, since a
    // random text may hold several.
    const std::string before = SplitText(text, marker, 1, 0);
    const std::string after = SplitText(text, marker, 2, 0);
    const ScoreRef r = ReadScoreRecord(text);
    if (before.find('|') == std::string::npos) {
      EXPECT_EQ(r, nullptr) << text;
      continue;
    }
    ASSERT_NE(r, nullptr) << text;
    const auto field = [&before](int n) { return SplitText(before, "|", n, 0); };
    // Both sides convert numbers through the platform functions, so a mismatch points to how the
    // text was cut into fields.
    const auto absolute = [](const std::string& f) {
      return plat::AbsSaturated(plat::TextToInt(f));
    };
    EXPECT_EQ(r->Score, plat::TextToLong(field(1))) << text;
    EXPECT_EQ(r->Name, Trim(field(2))) << text;
    EXPECT_EQ(r->Badges, absolute(field(3))) << text;
    EXPECT_EQ(r->Timestamp, plat::TextToLong(field(4))) << text;
    EXPECT_EQ(r->Level, absolute(field(5))) << text;
    EXPECT_EQ(r->GameMode, absolute(field(6))) << text;
    EXPECT_EQ(r->GameFlags, absolute(field(7))) << text;
    EXPECT_EQ(r->Quit, absolute(field(8))) << text;
    for (int k = 1; k <= 30; ++k) {
      // ASSERT ends the whole test at the first wrong value, while the EXPECT checks above let it
      // go on.
      ASSERT_EQ(r->Best[k], absolute(SplitText(after, "|", k, 0))) << text << " Best " << k;
    }
  }
}

}  // namespace
}  // namespace cv
