// The toolbox: field texts, hexadecimal digits, clamps, mouse tests, money, circular steps.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/frame_service.h"
#include "engine/utilities.h"
#include "platform/random.h"

namespace cv {
namespace {

// Pins the exact results of small helpers that work on text, numbers, pointer positions and the
// random generator. Text cases sit in a table of these records, each passed straight to SplitText
// and compared with its expected field; the other helpers are checked call by call. The mouse
// tests write the shared pointer variables directly, and the shuffle test reseeds the shared
// generator, so each sets up its own state first.
struct SplitCase {
  const char* text;
  const char* separator;
  int n;
  int spaces;
  const char* field;
};

TEST(SplitTextTest, GivesTheField) {
  // Fields count from 1, and an n below 1 reads the first. Past the last field comes "-+-", but a
  // text without the separator gives itself whole for field 2. With spaces set, blanks split only
  // ahead of the separator: "a b=c" has three fields, while "x=a  b" keeps "a  b" together.
  const SplitCase cases[] = {SplitCase{"WIDTH = 1024", "=", 1, 0, "WIDTH "}, SplitCase{"WIDTH = 1024", "=", 2, 0, " 1024"},
                      SplitCase{"ESS", "=", 1, 0, "ESS"}, SplitCase{"ESS", "=", 2, 0, "ESS"},
                      SplitCase{"ESS", "=", 3, 0, "-+-"}, SplitCase{"KEY=", "=", 2, 0, ""},
                      SplitCase{"a=b=c", "=", 3, 0, "c"}, SplitCase{"a=b=c", "=", 4, 0, "-+-"},
                      SplitCase{"a b=c", "=", 1, 1, "a"}, SplitCase{"a b=c", "=", 2, 1, "b"},
                      SplitCase{"a b=c", "=", 3, 1, "c"}, SplitCase{"a b c", "=", 2, 1, "a b c"},
                      SplitCase{"x=a  b", "=", 2, 1, "a  b"}, SplitCase{"a  b=c", "=", 2, 1, ""},
                      SplitCase{"", "=", 1, 0, ""}, SplitCase{"   ", "=", 2, 0, ""},
                      SplitCase{"", "=", 3, 0, "-+-"}, SplitCase{"a=b", "=", 0, 0, "a"},
                      SplitCase{"a=b", "=", -4, 0, "a"}, SplitCase{"=", "=", 1, 0, ""},
                      SplitCase{"=", "=", 2, 0, ""}, SplitCase{"=", "=", 3, 0, "-+-"},
                      SplitCase{" a|b ", "|", 1, 0, "a"}, SplitCase{" a|b ", "|", 2, 0, "b"},
                      SplitCase{"a | b", "|", 1, 0, "a "}, SplitCase{"a | b", "|", 2, 0, " b"},
                      SplitCase{"x::y", "::", 1, 0, "x"}, SplitCase{"x::y", "::", 2, 0, "y"},
                      SplitCase{"x:::y", "::", 2, 0, ":y"}, SplitCase{"a=b\r", "=", 2, 0, "b"},
                      SplitCase{"a=b\t", "=", 2, 0, "b"}};
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitText(c.text, c.separator, c.n, c.spaces), c.field)
        << "text '" << c.text << "' separator '" << c.separator << "' field " << c.n;
  }
}

TEST(Hex2IntTest, ReadsUpperCaseDigitsAndKeepsThirtyTwoBits) {
  EXPECT_EQ(Hex2Int(""), 0);
  EXPECT_EQ(Hex2Int("FF"), 255);
  EXPECT_EQ(Hex2Int("ff"), 0);
  // G still takes up a place with the value 0: 1 * 16 + 0 = 16. Stopping at it would give 1.
  EXPECT_EQ(Hex2Int("1G"), 16);
  EXPECT_EQ(Hex2Int("100000000"), 0);
  EXPECT_EQ(Hex2Int("FFFFFFFF"), -1);
  EXPECT_EQ(Hex2Int("7FFFFFFF"), INT_MAX);
}

TEST(LimitTest, UpperBoundFirstThenLower) {
  // The bounds are crossed, so order shows: 5 drops to 0, then rises to 10. Lower bound first
  // would end at 0.
  EXPECT_EQ(Limit(5, 10, 0), 10);
  EXPECT_EQ(Limit(-3, 0, 9), 0);
  EXPECT_EQ(Limit(12, 0, 9), 9);
  EXPECT_FLOAT_EQ(LimitF(300, 0, 255), 255);
  EXPECT_FLOAT_EQ(LimitF(-1, 0, 1), 0);
  EXPECT_FLOAT_EQ(LimitF(std::nanf(""), 2, 5), 2);
}

TEST(MouseinTest, BordersAreOutside) {
  mx = 0;
  my = 5;
  EXPECT_EQ(Mousein(0, 0, 10, 10), 0);
  mx = 10;
  EXPECT_EQ(Mousein(0, 0, 10, 10), 0);
  mx = 1;
  my = 1;
  EXPECT_EQ(Mousein(0, 0, 10, 10), 1);
  mx = 9;
  my = 9;
  EXPECT_EQ(Mousein(0, 0, 10, 10), 1);
  // The pointer at 9 lies on the far border, 8 + 1, so a box one unit wide holds no whole
  // position.
  EXPECT_EQ(Mousein(8, 8, 1, 1), 0);
  wx = 5;
  wy = 5;
  EXPECT_EQ(MouseWasin(0, 0, 10, 10), 1);
  // wx is on the left border while mx, still 9, is inside, so this tells the two pointer pairs
  // apart.
  EXPECT_EQ(MouseWasin(5, 0, 10, 10), 0);
}

TEST(MoneyDisplayTest, SeparatesThousandsBetweenDigitsOnly) {
  EXPECT_EQ(MoneyDisplay(1234567, ""), "1,234,567");
  EXPECT_EQ(MoneyDisplay(123, ""), "123");
  EXPECT_EQ(MoneyDisplay(-1234, ""), "-1,234");
  // A comma placed by counting characters would give "-,123".
  EXPECT_EQ(MoneyDisplay(-123, ""), "-123");
  EXPECT_EQ(MoneyDisplay(-123456, ""), "-123,456");
  EXPECT_EQ(MoneyDisplay(0, "$"), "$0");
  // The magnitude of INT_MIN does not fit an int, so plain negation cannot be used here.
  EXPECT_EQ(MoneyDisplay(INT_MIN, ""), "-2,147,483,648");
}

TEST(WhichWayDoIGoTest, ShortestStepOnACircle) {
  EXPECT_EQ(WhichWayDoIGo(10, 20, 0, 359), 10);
  EXPECT_EQ(WhichWayDoIGo(20, 10, 0, 359), -9);
  // Half a circle either way is a tie, and it goes downwards.
  EXPECT_EQ(WhichWayDoIGo(0, 180, 0, 359), -179);
  EXPECT_EQ(WhichWayDoIGo(0, 359, 0, 359), 0);
  // Equal positions return the lower bound, here 3, not 0.
  EXPECT_EQ(WhichWayDoIGo(45, 45, 3, 17), 3);
  EXPECT_EQ(WhichWayDoIGo(-10, 10, 0, 359), 20);
}

TEST(ShuffleStringTest, KeepsTheCharactersAndTakesOneDrawEach) {
  plat::SeedRnd(5);
  const std::string shuffled = ShuffleString("abcdefgh");
  std::string sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "abcdefgh");
  const int32_t after = plat::Rand(1, 1000000);

  plat::SeedRnd(5);
  for (int i = 0; i < 8; ++i) plat::Rand(1, 8);
  // Equal only if the shuffle used exactly eight draws, leaving the generator at the same point.
  EXPECT_EQ(plat::Rand(1, 1000000), after);
  EXPECT_EQ(ShuffleString(""), "");
}

TEST(IniHalvesTest, KeyUpperCasedAndTrimmedValueTrimmed) {
  EXPECT_EQ(IniLeft("  width = 1024 "), "WIDTH");
  EXPECT_EQ(IniRight("  width = 1024 "), "1024");
  EXPECT_EQ(IniLeft("A=B=C"), "A");
  EXPECT_EQ(IniRight("A=B=C"), "B");
  // Without "=" the whole text is the value, as with field 2 of SplitText.
  EXPECT_EQ(IniRight("ESS"), "ESS");
}

// Checks only the length, four characters in all.
TEST(GameFolderTest, ThreeDigits) { EXPECT_EQ(GameFolderName().size(), 4u); }

}  // namespace
}  // namespace cv
