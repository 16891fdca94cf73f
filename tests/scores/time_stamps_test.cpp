// Time stamps: the stamp of a date and time, the date and time texts of a stamp.
#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "scores/calendar.h"
#include "scores/time_stamps.h"

namespace cv {
namespace {

TEST(TimeStamps, StampOfDateAndTimeTexts) {
  struct Case {
    const char* date;
    const char* time;
    int64_t stamp;
  };
  const Case cases[] = {
      {"14 Dec 2026", "12:34:56", 65150656496},
      {"14 dEC 2026", "12:34:56", 65150656496},  // the month in any case
      {"14 Xyz 2026", "12:34:56", ((((2026LL * 12 + 0) * 31 + 14) * 24 + 12) * 60 + 34) * 60 + 56},
      {"01 Jan 0000", "00:00:00", (12 * 0 + 1) * 31 * 86400LL + 86400},
      {"", "", 0},
      {"7", "5", 7 * 86400LL + 5 * 3600},  // fields past a short text read as 0
      // Plain decimal readings made non-negative: no "$" prefix, signs dropped.
      {"$1 Jan 2026", "+1:-2:03", (((2026LL * 12 + 1) * 31 + 0) * 24 + 1) * 3600 + 2 * 60 + 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampOf(c.date, c.time), c.stamp) << c.date << " " << c.time;
  }
}

TEST(TimeStamps, NeighbouringSecondsAcrossMonthEnds) {
  EXPECT_EQ(StampOf("01 Jan 2027", "00:00:00") - StampOf("31 Dec 2026", "23:59:59"), 1);
  EXPECT_EQ(StampOf("01 Aug 2026", "00:00:00") - StampOf("31 Jul 2026", "23:59:59"), 1);
  // After a month of 30 days a pseudo-day lies between.
  EXPECT_EQ(StampOf("01 May 2026", "00:00:00") - StampOf("30 Apr 2026", "23:59:59"), 86401);
}

// Runs body until it saw the clock's time text unchanged across it, so a second that ticks over
// in between cannot make the check flaky.
void WithinOneSecond(const std::function<void()>& body) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string before = plat::CurrentDate() + plat::CurrentTime();
    body();
    if (before == plat::CurrentDate() + plat::CurrentTime()) return;
  }
  FAIL() << "the clock never held still for one second";
}

TEST(TimeStamps, TimestampUsesTodayAndAlwaysTheCurrentTime) {
  WithinOneSecond([] {
    EXPECT_EQ(Timestamp(""), Timestamp(plat::CurrentDate()));
    EXPECT_EQ(Timestamp("03 Mar 1999"), StampOf("03 Mar 1999", plat::CurrentTime()));
    EXPECT_EQ(Timestamp(), StampOf(plat::CurrentDate(), plat::CurrentTime()));
  });
}

TEST(TimeStamps, DateAndTimeTextsGiveBackWhatMadeTheStamp) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const int year : {1, 999, 2026, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= 31; ++day) {
        const std::string date =
            PadDigits(day, 2) + " " + months[month - 1] + " " + PadDigits(year, 4);
        const int64_t stamp = StampOf(date, "23:59:58");
        ASSERT_EQ(StampDate(stamp), PadDigits(day, 2) + "-" + PadDigits(month, 2) + "-" +
                                        PadDigits(year, 4))
            << date;
        ASSERT_EQ(StampTime(stamp), "23:59:58");
      }
    }
  }
  EXPECT_EQ(StampTime(StampOf("14 Dec 2026", "09:05:33")), "09:05:33");
  EXPECT_EQ(StampTime(StampOf("14 Dec 2026", "00:00:00")), "00:00:00");
}

TEST(TimeStamps, ZeroAndSmallStampsShowWithLeadingZeros) {
  EXPECT_EQ(StampTime(0), "00:00:00");
  EXPECT_EQ(StampDate(0), "00-00-0000");
  EXPECT_EQ(StampDate(StampOf("05 Jun 0042", "00:00:00")), "05-06-0042");
  // A negative stamp keeps its sign in each field rather than failing.
  EXPECT_EQ(StampTime(-61), "00:-1:-1");
}

TEST(Calendar, MillstoTimeFieldsAndColons) {
  const int32_t ms = (86400 + 3600 + 60 + 1) * 1000 + 999;
  struct Case {
    int s, m, h;
    const char* text;
  };
  const Case cases[] = {
      {1, 1, 1, "01:01:01"}, {1, 1, 0, "01:01"}, {0, 1, 1, "01:01"}, {1, 0, 1, "0101"},
      {1, 0, 0, "01"},       {0, 1, 0, "01"},    {0, 0, 1, "01"},    {0, 0, 0, ""},
      {2, 1, 1, "01:01"},  // only a flag of exactly 1 counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MillstoTime(ms, c.s, c.m, c.h), c.text) << c.s << c.m << c.h;
  }
  EXPECT_EQ(MillstoTime(2 * 3600000 + 34 * 60000 + 56000, 1, 1, 1), "02:34:56");
  EXPECT_EQ(MillstoTime(-5000, 1, 0, 0), "-5");
}

TEST(Calendar, WeekdaysMonthLengthsAndMonthNames) {
  struct Day {
    const char* date;
    int weekday;
  };
  const Day days[] = {{"14-12-2026", 1}, {"01-01-1900", 1}, {"01-03-2100", 1},
                      {"29-02-2000", 2}, {"01-01-2000", 6}, {"15-12-2026", 2},
                      {"04-07-1776", 4}, {"28-02-2023", 2}};
  for (const Day& d : days) EXPECT_EQ(CalenderDay(d.date), d.weekday) << d.date;

  struct Length {
    const char* date;
    int days;
  };
  const Length lengths[] = {{"01-02-2024", 29}, {"01-02-2100", 29}, {"01-02-2023", 28},
                            {"01-11-2026", 30}, {"01-13-2026", 31}, {"01-01-2026", 31},
                            {"", 31}};
  for (const Length& l : lengths) EXPECT_EQ(CalenderDays(l.date), l.days) << l.date;

  EXPECT_EQ(MonthName(5, 0), "May");
  EXPECT_EQ(MonthName(5, 1), "May");
  EXPECT_EQ(MonthName(1, 0), "Jan");
  EXPECT_EQ(MonthName(9, 1), "September");
  EXPECT_EQ(MonthName(12, 1), "December");
  EXPECT_EQ(MonthName(0, 0), "");
  EXPECT_EQ(MonthName(13, 1), "");
  EXPECT_EQ(MonthName(3, 2), "");
}

}  // namespace
}  // namespace cv
