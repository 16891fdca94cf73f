// Whole-number readings of texts.
#include <gtest/gtest.h>

#include <climits>

#include "platform/number_text.h"

namespace cv::plat {
namespace {

// Reading stops at the first character that is no digit of the base: "%102" takes only the binary
// digits 10 and gives 2. Text without digits gives 0, and values beyond 32 bits stop at the
// nearest limit instead of wrapping.
TEST(NumberTextTest, ReadsLikeTheSettingsFileExpects) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"1024", 1024},      {"  -42x", -42},        {"+7", 7},          {"abc", 0},
               {"", 0},             {"-", 0},               {"$FF", 255},       {"$ff", 255},
               {"%101", 5},         {"%102", 2},            {"12 34", 12},      {"\t9", 9},
               {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
               {"-99999999999", INT_MIN}, {"$FFFFFFFFF", INT_MAX}, {"007", 7}};
  for (const Case& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << "'" << c.text << "'";
}

TEST(NumberTextTest, SixtyFourBitsAndSaturatedAbsolute) {
  // Needs more than 32 bits, so a result narrowed on the way would show.
  EXPECT_EQ(TextToLong("65150656496"), 65150656496LL);
  EXPECT_EQ(TextToLong("-9223372036854775808"), LLONG_MIN);
  EXPECT_EQ(TextToLong("99999999999999999999"), LLONG_MAX);
  // INT_MIN has no positive counterpart in 32 bits, so its absolute value stops at INT_MAX.
  EXPECT_EQ(AbsSaturated(INT_MIN), INT_MAX);
  EXPECT_EQ(AbsSaturated(-5), 5);
  EXPECT_EQ(AbsSaturated(static_cast<int64_t>(LLONG_MIN)), LLONG_MAX);
}

}  // namespace
}  // namespace cv::plat
