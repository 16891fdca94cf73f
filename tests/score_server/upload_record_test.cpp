// Uploaded records: what is accepted, what is refused and why, and that the stored lines read
// back in the game's own table parser as the numbers that were sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "online/online_refresh.h"
#include "scores/score_record.h"
#include "upload_record.h"

namespace ku_score_server {
namespace {

// Thirty values joined by bars, with the caller's text in the first place and 2 to 30 after it.
// Values("1") gives "1|2|...|30", so Values("1.5") spoils just the first value.
std::string Values(const std::string& first) {
  std::string values = first;
  for (int j = 2; j <= 30; ++j) values += "|" + std::to_string(j);
  return values;
}

// A whole upload: eight leading fields, the marker as field 9, then the values as fields 10 to 39.
// fields8 goes in unchecked, so a case may pass a malformed field or a name that holds bars.
std::string Upload(const std::string& fields8, const std::string& values = Values("1")) {
  return fields8 + "|" + cv::ScoreRecordMarker() + "|" + values;
}

TEST(UploadRecordTest, TheGamesRecordReadsBackThroughTheGamesParser) {
  cv::Scores local;
  // Past the range of 32 bits, so a score narrowed anywhere on the way would not compare equal
  // below.
  local.Score = 9000000000LL;
  local.Name = "Kes Trel";
  local.Badges = -5;
  local.Timestamp = -77;
  local.Level = 2;
  local.GameMode = 3;
  local.GameFlags = 1;
  local.Quit = 1;
  for (int j = 1; j <= 30; ++j) local.Best[static_cast<size_t>(j)] = j * 11;
  UploadedRecord record;
  std::string why;
  ASSERT_TRUE(ParseUploadRecord(cv::UploadRecordText(local), &record, &why)) << why;
  // The id adds mode, 100 times the level and 1000 times the flags: 3 + 200 + 1000 = 1203.
  EXPECT_EQ(record.table, 3 + 100 * 2 + 1000 * 1);
  EXPECT_EQ(record.best.score, 9000000000LL);
  // The stored line keeps the fields as sent, badges -5 and mode 3 included. They differ only once
  // read back, as 5 and -4 below, so that change belongs to the reading and not to the upload.
  EXPECT_EQ(record.best.record_line, "9000000000|Kes Trel|-5|-77|2|3|1|1");

  const cv::ScoreRef online =
      cv::ReadOnlineRecord(record.best.record_line, record.best.values_line);
  EXPECT_EQ(online->Score, local.Score);
  EXPECT_EQ(online->Name, local.Name);
  EXPECT_EQ(online->Badges, 5);
  EXPECT_EQ(online->Timestamp, -77);
  EXPECT_EQ(online->Level, 2);
  EXPECT_EQ(online->GameMode, -4);
  EXPECT_EQ(online->GameFlags, 1);
  for (int j = 1; j <= 30; ++j) EXPECT_EQ(online->Best[static_cast<size_t>(j)], j * 11);
}

TEST(UploadRecordTest, RefusalsSayWhatIsWrong) {
  struct Case {
    std::string text;
    // The exact text matters, as it also fixes which check speaks first: mode 100 with level -1
    // breaks two limits and the mode is the one named. Field numbers count from 1, so the bad
    // first value is field 10. Flags of 2147483647 fit their field, but times 1000 they leave the
    // range of a table id.
    std::string why;
  } cases[] = {
      {"1|a|0|0|0|0|0|0", "Bad record: 39 fields expected"},
      {Upload("1|a|0|0|0|0|0|0") + "|40", "Bad record: 39 fields expected"},
      {Upload("x|a|0|0|0|0|0|0"), "Bad record: field 1 is not a number"},
      {Upload("1|a|+5|0|0|0|0|0"), "Bad record: field 3 is not a number"},
      {Upload("1|a|0|0| 1|0|0|0"), "Bad record: field 5 is not a number"},
      {Upload("1|a|0|0|0|2147483648|0|0"), "Bad record: field 6 is not a number"},
      {Upload("99999999999999999999|a|0|0|0|0|0|0"), "Bad record: field 1 is not a number"},
      {Upload("1|a|0|0|0|0|0|0", Values("1.5")), "Bad record: field 10 is not a number"},
      {Upload("1|a|0|0|0|0|0|0", Values("1") + "|"), "Bad record: 39 fields expected"},
      {Upload("1|a|0|0|0|0|2147483647|0"), "Bad record: no such table"},
      // Selectors that would add up to another table's id, as mode 100 and level -1 make table 0.
      {Upload("1|a|0|0|-1|100|0|0"), "Bad record: the mode must be 0 to 99"},
      {Upload("1|a|0|0|0|-1000|1|0"), "Bad record: the mode must be 0 to 99"},
      {Upload("1|a|0|0|10|0|0|0"), "Bad record: the level must be 0 to 9"},
      {Upload("1|a|0|0|-1|0|0|0"), "Bad record: the level must be 0 to 9"},
      {Upload("1|a|0|0|0|0|-1|0"), "Bad record: the flags must not be negative"},
      // Scores the game cannot draw in its twelve digits.
      {Upload("-5|a|0|0|0|0|0|0"), "Bad record: the score must be 0 to 999999999999"},
      {Upload("1000000000000|a|0|0|0|0|0|0"), "Bad record: the score must be 0 to 999999999999"},
      {Upload("9223372036854775807|a|0|0|0|0|0|0"),
       "Bad record: the score must be 0 to 999999999999"},
  };
  for (const Case& c : cases) {
    UploadedRecord record;
    // Fresh for each case, so a message left by the case before cannot pass for this one.
    std::string why;
    EXPECT_FALSE(ParseUploadRecord(c.text, &record, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
  // The limits themselves are accepted, an empty name too, each adding up to one table.
  const struct {
    std::string text;
    // Level 9 and mode 99 give 900 + 99 = 999, the highest id with flags 0. Flags 2147482 give
    // 2147482000, which still fits 32 bits.
    int table;
  } accepted[] = {
      {Upload("0||0|0|0|0|0|0"), 0},
      {Upload("999999999999|a|0|-3|9|99|0|0"), 999},
      {Upload("1|a|0|0|0|0|2147482|0"), 2147482000},
  };
  for (const auto& a : accepted) {
    UploadedRecord record;
    std::string why;
    EXPECT_TRUE(ParseUploadRecord(a.text, &record, &why)) << a.text << ": " << why;
    EXPECT_EQ(record.table, a.table) << a.text;
  }
}

// A name the table cannot hold is kept made safe, as the game made the record all the same:
// cut to 64 bytes, each control character, "<", "|" and line break replaced by "_".
TEST(UploadRecordTest, NamesAreStoredMadeSafe) {
  const struct {
    // "a|b|c" splits the upload into 41 pieces and is still accepted, while a 31st value is
    // refused above, so counting bars alone cannot decide. The cut counts bytes, and a forbidden
    // byte at the 64th place is replaced, not dropped. Bytes from 0x80 up stay as they are.
    std::string name, stored;
  } cases[] = {
      {"<3", "_3"},
      {"a|b|c", "a_b_c"},
      {"a\rb\nc\td\x7f", "a_b_c_d_"},
      {std::string(64, 'n'), std::string(64, 'n')},
      {std::string(65, 'n'), std::string(64, 'n')},
      {std::string(63, 'n') + "<xyz", std::string(63, 'n') + "_"},
      {"K\xc3\xa9s", "K\xc3\xa9s"},
  };
  for (const auto& c : cases) {
    UploadedRecord record;
    std::string why;
    ASSERT_TRUE(ParseUploadRecord(Upload("7|" + c.name + "|0|0|0|0|0|0"), &record, &why))
        << c.name << ": " << why;
    // The whole line is compared, which shows that bars in the name did not shift the fields
    // behind it.
    EXPECT_EQ(record.best.record_line, "7|" + c.stored + "|0|0|0|0|0|0") << c.name;
    EXPECT_EQ(record.table, 0);
  }
}

TEST(UploadRecordTest, TableListsOfIdsAndRanges) {
  const struct {
    std::string text;
    // Ranges include both ends and an id named twice counts once. A leading minus is a sign, so
    // "-3--1" runs from -3 to -1.
    GameTables tables;
  } read[] = {
      {"0", {0}},
      {"0,100-102,1000", {0, 100, 101, 102, 1000}},
      {"-3--1,5,5,4-6", {-3, -2, -1, 4, 5, 6}},
      {"-2147483648,2147483647", {INT32_MIN, INT32_MAX}},
      {"7-7", {7}},
  };
  for (const auto& r : read) {
    GameTables tables;
    std::string why;
    EXPECT_TRUE(ReadGameTables(r.text, &tables, &why)) << r.text << ": " << why;
    EXPECT_EQ(tables, r.tables) << r.text;
  }
  // The most there may be, and an overlap that stays within it.
  GameTables tables;
  std::string why;
  ASSERT_TRUE(ReadGameTables("0-999", &tables, &why)) << why;
  EXPECT_EQ(tables.size(), kMaxGameTables);
  // Names 1000 + 1 + 100 = 1101 ids but only 1000 different ones: the limit is on distinct tables.
  ASSERT_TRUE(ReadGameTables("0-999,5,900-999", &tables, &why)) << why;
  EXPECT_EQ(tables.size(), kMaxGameTables);

  const struct {
    // The message quotes the piece at fault, not the whole list: "1," fails on the empty piece
    // after its comma. The last range spans 4294967296 ids, a count that would wrap to 0 in 32
    // bits.
    std::string text, why;
  } refused[] = {
      {"", "not a table id nor a range of them: \"\""},
      {"1,", "not a table id nor a range of them: \"\""},
      {"+1", "not a table id nor a range of them: \"+1\""},
      {" 1", "not a table id nor a range of them: \" 1\""},
      {"1-", "not a table id nor a range of them: \"1-\""},
      {"1-2-3", "not a table id nor a range of them: \"1-2-3\""},
      {"2147483648", "not a table id nor a range of them: \"2147483648\""},
      {"--1", "not a table id nor a range of them: \"--1\""},
      {"3-1", "a range runs from its lower id to its higher: \"3-1\""},
      {"0-1000", "more than 1000 tables"},
      {"0-999,-1", "more than 1000 tables"},
      {"-2147483648-2147483647", "more than 1000 tables"},
  };
  for (const auto& r : refused) {
    // Filled beforehand to show that a refusal leaves the caller's tables untouched, even where
    // earlier pieces were good, as in "0-999,-1".
    GameTables kept = {42};
    EXPECT_FALSE(ReadGameTables(r.text, &kept, &why)) << r.text;
    EXPECT_EQ(why, r.why) << r.text;
    EXPECT_EQ(kept, GameTables{42}) << r.text;
  }
}

}  // namespace
}  // namespace ku_score_server
