// The text scrambler and its derived key: round trips under every key in use, the failures that
// read back as "XXX", and the checksums' resistance to single changes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/scrambler.h"

namespace cv {
namespace {

// Each test starts from cleared score state with GameUniqueKey derived afresh. The reset has to
// come first, since it empties the key that GetUniqueKey then fills.
class Scrambler : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScoreState();
    GetUniqueKey();
  }
};

std::string AllByteValues() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

// The hexadecimal text whose pairs decode, under key, to the given characters.
std::string EncodeUnder(const std::string& decoded, const std::string& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The index starts at 1, so key[0] is first used at character key.size(). The key must not be
  // empty, as the index is taken modulo its length.
  for (size_t i = 1; i <= decoded.size(); ++i) {
    // The unsigned casts keep v within 0 to 255; a negative char could send v >> 4 outside kHex.
    const int v = static_cast<unsigned char>(decoded[i - 1]) ^
                  static_cast<unsigned char>(key[i % key.size()]);
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

TEST_F(Scrambler, DerivedKeyIsSevenBitAndStable) {
  const std::string key = GameUniqueKey;
  // The name has 10 characters, so the key is 2 * (10 + 21) = 62 long.
  EXPECT_EQ(key.size(), 2u * (std::string("Kestrow Up").size() + 21));
  for (const char c : key) EXPECT_LT(static_cast<unsigned char>(c), 128);
  GetUniqueKey();
  EXPECT_EQ(GameUniqueKey, key);
}

TEST_F(Scrambler, RoundTripsUnderEveryKeyInUse) {
  const std::vector<std::string> texts = {
      "a", "XXX", "|", "Player|secret", ScoreRecordText(Scores{}), AllByteValues(),
      std::string(5000, 'z'), std::string(1, '\0'),
      // Long enough that a plain 32-bit checksum sum would overflow.
      std::string(200000, '\xFF')};
  // The empty key stands for the derived one, and "Q" is the shortest length a key can have
  // without being empty.
  for (const std::string& key : {std::string(), GameUniqueKey, RegKey, std::string("Q")}) {
    for (const std::string& text : texts) {
      const std::string s = Scramble(text, key);
      // Twelve characters are added to the text and each becomes two digits: "a" gives 2 * (1 +
      // 12) = 26.
      ASSERT_EQ(s.size(), 2 * (text.size() + 12));
      ASSERT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      ASSERT_EQ(Unscramble(s, key), text) << "text of " << text.size() << " under key of "
                                          << key.size();
      ASSERT_EQ(Scramble(text, key), s) << "not deterministic";
    }
  }
}

TEST_F(Scrambler, EmptyKeyMeansTheDerivedKey) {
  const std::string s = Scramble("Ann|7", "");
  EXPECT_EQ(s, Scramble("Ann|7", GameUniqueKey));
  EXPECT_EQ(Unscramble(s, GameUniqueKey), "Ann|7");
  EXPECT_EQ(Unscramble(Scramble("Ann|7", GameUniqueKey), ""), "Ann|7");
}

TEST_F(Scrambler, ScramblingBeforeStartUpDerivesTheSameKey) {
  const std::string expected = Scramble("early", "");
  ResetScoreState();
  // If the key were still set here, the test would pass without showing that Scramble derives it
  // on demand.
  ASSERT_TRUE(GameUniqueKey.empty());
  EXPECT_EQ(Scramble("early", ""), expected);
}

TEST_F(Scrambler, FailuresReadBackAsXXX) {
  const std::string good = Scramble("Player|secret", RegKey);
  std::string lower = good;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty"},
      {std::string(25, '0'), "shorter than 26"},
      {good.substr(0, good.size() - 2), "one character pair cut off"},
      {lower, "lower-case digits count as 0"},
      {std::string(good.size(), 'G'), "no hexadecimal digits at all"},
      {good.substr(2) + good.substr(0, 2), "pairs rotated"},
  };
  for (const auto& [text, why] : cases) EXPECT_EQ(Unscramble(text, RegKey), "XXX") << why;
  EXPECT_EQ(Unscramble(good, GameUniqueKey), "XXX") << "another key";
  EXPECT_EQ(Unscramble(good, ""), "XXX") << "the empty key";
}

TEST_F(Scrambler, EverySingleDigitChangeIsCaught) {
  const std::string good = Scramble("Ann Lee|1|2|3", "");
  for (size_t i = 0; i < good.size(); ++i) {
    std::string changed = good;
    // A 7 becomes C and any other digit becomes 7, so the changed text still holds only valid
    // digits and differs in exactly one place.
    changed[i] = changed[i] == '7' ? 'C' : '7';
    EXPECT_EQ(Unscramble(changed, ""), "XXX") << "digit " << i;
  }
}

TEST_F(Scrambler, OddExtraCharacterIsIgnored) {
  const std::string good = Scramble("tail", "");
  // 4 + 12 characters make 32 digits, so the 33rd has no partner and is dropped whether it is
  // hexadecimal or not.
  EXPECT_EQ(Unscramble(good + "F", ""), "tail");
  EXPECT_EQ(Unscramble(good + "z", ""), "tail");
}

TEST_F(Scrambler, NegativeChecksumFieldFailsInsteadOfMisrotating) {
  // The outer field reads as -12345: the rotation turns the other way and the test then fails.
  const std::string forged = EncodeUnder(std::string(20, 'k') + "-12345", RegKey);
  EXPECT_EQ(Unscramble(forged, RegKey), "XXX");
  EXPECT_EQ(Unscramble(EncodeUnder(std::string(20, 'k') + "    -1", RegKey), RegKey), "XXX");
}

TEST_F(Scrambler, EmptyTextScramblesWithoutFailing) {
  const std::string s = Scramble("", "");
  // 2 * (0 + 12) = 24 digits fall short of the 26 that Unscramble needs, so empty text reads back
  // as a failure.
  EXPECT_EQ(s.size(), 24u);
  EXPECT_EQ(Unscramble(s, ""), "XXX");
}

}  // namespace
}  // namespace cv
