// Password hashes: salted yescrypt strings that match only their own password.
#include <gtest/gtest.h>

#include <string>

#include "password_hash.h"

namespace ku_score_server {
namespace {

TEST(PasswordHashTest, SaltedHashesMatchOnlyTheirPassword) {
  const std::string first = HashPassword("secret word");
  const std::string second = HashPassword("secret word");
  ASSERT_EQ(first.rfind("$y$", 0), 0u) << first;
  EXPECT_NE(first, second);  // a new salt each time
  EXPECT_EQ(first.find("secret"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("secret word", first));
  EXPECT_TRUE(PasswordMatches("secret word", second));
  for (const std::string wrong : {"secret wor", "secret word ", "Secret word", ""}) {
    EXPECT_FALSE(PasswordMatches(wrong, first)) << wrong;
  }
}

TEST(PasswordHashTest, BrokenHashesAndNulBytesNeverMatch) {
  const std::string hash = HashPassword("abcd");
  EXPECT_FALSE(PasswordMatches("abcd", ""));
  EXPECT_FALSE(PasswordMatches("abcd", "*0"));
  EXPECT_FALSE(PasswordMatches("abcd", hash.substr(0, hash.size() - 1)));
  // libcrypt would stop at the NUL, so "abcd\0xyz" must not pass as "abcd".
  EXPECT_FALSE(PasswordMatches(std::string("abcd\0xyz", 8), hash));
  EXPECT_EQ(HashPassword(std::string("ab\0cd", 5)), "");
}

// The warning is read off the time measured, so it is tested on times, not on this machine.
TEST(PasswordHashTest, OnlyAHashOverASecondIsWarnedAbout) {
  EXPECT_EQ(SlowHashWarning(9, 0.955), "");
  EXPECT_EQ(SlowHashWarning(5, 1.0), "");
  EXPECT_EQ(SlowHashWarning(11, 4.25),
            "warning: hash cost 11 takes 4.2 s a hash, more than 1 s; the game gives up on a login"
            " after 5 s, so players will see failed logins (a lower --hash-cost helps)");
  EXPECT_EQ(SlowHashWarning(9, 1.1).rfind("warning: hash cost 9 takes 1.1 s a hash", 0), 0u);
}

}  // namespace
}  // namespace ku_score_server
