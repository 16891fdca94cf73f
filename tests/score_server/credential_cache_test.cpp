// The keyed hash behind the memory of verified credentials, checked against published vectors,
// the library's own stop, and the memory itself: bounded, the least recently used going first, a
// pair known only whole.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "credential_cache.h"

namespace ku_score_server {
namespace {

std::string Hex(const Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t byte : d) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

TEST(CredentialCacheTest, TheHashesMatchTheirPublishedVectors) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks of padding: 56 bytes leave no room for the length in the first.
  EXPECT_EQ(Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than a block is hashed first.
  EXPECT_EQ(Hex(HmacSha256(std::string(131, '\xaa'),
                           "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// libsodium ends the process itself when the kernel gives it no random bytes: the operator reads
// why, rather than a bare abort.
TEST(CredentialCacheDeathTest, TheLibrarysOwnStopIsExplainedFirst) {
  ASSERT_TRUE(StartCryptography());
  EXPECT_DEATH(sodium_misuse(), "libsodium\\) stops the server: it got no random bytes");
}

TEST(CredentialCacheTest, BoundedLeastRecentlyUsedFirstAndOnlyWholePairs) {
  CredentialCache cache(2);
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 0);
  cache.Remember("Kestrel", "secret", 1);
  cache.Remember("Merlin", "hunter22", 2);
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 1);  // now the most recently used
  EXPECT_EQ(cache.Knows("Kestrel", "Secret"), 0);
  EXPECT_EQ(cache.Knows("Merlin", "secret"), 0);
  // The pair cannot be told apart from another split of the same bytes.
  EXPECT_EQ(cache.Knows("Kestrels", "ecret"), 0);
  cache.Remember("Hobby", "abcd", 3);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 1);
  EXPECT_EQ(cache.Knows("Hobby", "abcd"), 3);
  EXPECT_EQ(cache.Knows("Merlin", "hunter22"), 0);
  // Two caches have keys of their own, yet each knows what it was told.
  CredentialCache other(2);
  other.Remember("Kestrel", "secret", 1);
  EXPECT_EQ(other.Knows("Kestrel", "secret"), 1);
}

// What is remembered answers for its account alone: a forgotten account's entry goes with it,
// and the same name and password remembered for an account made anew answer for that one.
TEST(CredentialCacheTest, AForgottenAccountIsForgottenWhole) {
  CredentialCache cache(8);
  cache.Remember("Kestrel", "secret", 1);
  cache.Remember("Merlin", "hunter22", 2);
  cache.Forget({1, 99});
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 0);
  EXPECT_EQ(cache.Knows("Merlin", "hunter22"), 2);
  cache.Remember("Kestrel", "secret", 5);
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 5);
  cache.Forget({1});
  EXPECT_EQ(cache.Knows("Kestrel", "secret"), 5);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace ku_score_server
