// Cleaning of the stored online account texts, alone and as the title screen runs it.
#include <gtest/gtest.h>

#include <string>

#include "front_end_fixture.h"
#include "online/credential_cleaning.h"
#include "scores/score_file.h"

namespace cv {
namespace {

TEST(CredentialCleaningTest, ReplacesEachUnsafeCharacterInPlace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"XXX", "XXX"},
      {"o'neil-smith/2", "o_neil_smith_2"},
      {"*\"'-+&?{}[]~#\\/:;", std::string(17, '_')},
      {"a|b c_d%e=f!g(h)i,j.k<l>m", "a|b c_d%e=f!g(h)i,j.k<l>m"},
      {std::string("\xc3\xa9\x01\x7f", 4), std::string("\xc3\xa9\x01\x7f", 4)},
  };
  for (const Case& c : cases) {
    const std::string once = CleanCredential(c.in);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(CleanCredential(once), once);
  }
  // Passwords that differ only where each holds an unsafe character or "_" come out equal.
  EXPECT_EQ(CleanCredential("pa#s_w"), CleanCredential("pa_s{w"));
}

using CredentialCleaningLoopTest = test::FrontEndTest;

TEST_F(CredentialCleaningLoopTest, EveryFrameBeginsByCleaningBothTexts) {
  RegName = "x-y";
  RegPass = "[p];";
  Run(1, [&](long, const std::vector<plat::DrawRecord>&) {
    EXPECT_EQ(RegName, "x_y");
    EXPECT_EQ(RegPass, "_p__");
  });
  // A character typed later in a frame is gone by the next frame's start.
  QuitFront = 0;
  Run(2, [&](long frame, const std::vector<plat::DrawRecord>&) {
    if (frame == 1) RegPass += "?";
    if (frame == 2) { EXPECT_EQ(RegPass, "_p___"); }
  });
  RegName.clear();
  RegPass.clear();
}

}  // namespace
}  // namespace cv
