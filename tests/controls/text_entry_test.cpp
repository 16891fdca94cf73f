// One frame of line editing: what a typed character, a Backspace, or both do to the text, and
// how characters typed faster than the frames arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "platform/input.h"
#include "platform/system.h"

namespace cv {
namespace {

constexpr int kBackspace = 8;

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::Init());
    plat::FlushKeys();
  }
  void TearDown() override { plat::FlushKeys(); }
  static void HitBackspace(int times) {
    for (int i = 0; i < times; ++i) {
      plat::InjectKey(kBackspace, true);
      plat::InjectKey(kBackspace, false);
    }
  }
};

TEST_F(TextEntryTest, OneStep) {
  struct Case {
    std::string text;
    int typed;  // 0: nothing typed
    int backspace_hits;
    std::string expected;
  } cases[] = {
      {"ab", 'c', 0, "abc"},
      {"", ' ', 0, " "},
      {"ab", 0, 1, "a"},
      {"ab", 0, 3, "a"},  // one character per step, however many hits
      {"", 0, 1, ""},
      {"ab", 'c', 1, "ab"},  // typed and erased in the same frame
      {"", 'c', 1, ""},
      {"ab", '|', 0, "ab|"},  // the login fields keep "|" out themselves
      {"ab", 255, 0, "ab\xFF"},
      {"ab", 8, 0, "ab"},  // Backspace as a character is not stored, nor erases
      {"ab", 9, 0, "ab"},
      {"ab", 13, 0, "ab"},
      {"ab", 27, 0, "ab"},
      {"ab", 31, 0, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' typed " << c.typed << " hits "
                                    << c.backspace_hits);
    plat::FlushKeys();
    if (c.typed != 0) plat::InjectChar(c.typed);
    HitBackspace(c.backspace_hits);
    EXPECT_EQ(Inputter(c.text), c.expected);
    // Nothing is left over for the next step.
    EXPECT_EQ(Inputter(c.expected), c.expected);
  }
}

TEST_F(TextEntryTest, CharactersTypedAtOnceArriveOnePerStep) {
  for (int c : {int{'a'}, 9, int{'b'}, int{'c'}}) plat::InjectChar(c);
  std::vector<std::string> steps;
  std::string text;
  for (int i = 0; i < 5; ++i) steps.push_back(text = Inputter(text));
  // The Tab takes a step of its own and is dropped.
  EXPECT_EQ(steps, (std::vector<std::string>{"a", "a", "ab", "abc", "abc"}));
}

}  // namespace
}  // namespace cv
