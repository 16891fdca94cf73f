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

}  // namespace
}  // namespace ku_score_server
