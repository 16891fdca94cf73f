// The spare text codecs: the run-length packer's pairs and groups, its unpacker, and the keyless
// XOR scramble's round trip.
#include <gtest/gtest.h>

#include <string>

#include "scores/text_codecs.h"

namespace cv {
namespace {

TEST(RunLength, PacksRunsIntoCountLetterPairs) {
  struct Case {
    std::string text, packed;
  };
  // The first letter of a pair is the count: A to Z for 1 to 26, a to z for 27 to 52. A run of 53
  // needs a second pair, and a blank follows ten pairs only when more come.
  const Case cases[] = {
      {"", ""},
      {"aaabcc", "CaAbBc"},
      {std::string(26, 'x'), "Zx"},
      {std::string(27, 'x'), "ax"},
      {std::string(52, 'x'), "zx"},
      {std::string(53, 'x'), "zxAx"},
      {"abcdefghij", "AaAbAcAdAeAfAgAhAiAj"},
      {"abcdefghijk", "AaAbAcAdAeAfAgAhAiAj Ak"},
      {std::string(520, 'q') + "r", "zqzqzqzqzqzqzqzqzqzq Ar"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VXLrunch(c.text), c.packed) << c.text;
    EXPECT_EQ(VuXLrunch(c.packed), c.text) << c.packed;
  }
}

TEST(RunLength, UnpacksOddForms) {
  // A count with no character after it adds nothing.
  EXPECT_EQ(VuXLrunch("AxB"), "x");
  EXPECT_EQ(VuXLrunch("A"), "");
  EXPECT_EQ(VuXLrunch("[x"), std::string(21, 'x'));  // codes 91 to 96 count 21 to 26
  EXPECT_EQ(VuXLrunch("  Bx"), "xx");
  EXPECT_EQ(VuXLrunch("!!"), "");
}

TEST(RunLength, RoundTripsAnyText) {
  std::string all;
  for (int c = 0; c < 256; ++c) {
    // Runs of 1 to 60 go past the 52 that one pair can hold.
    all += std::string(static_cast<size_t>(c % 60 + 1), static_cast<char>(c));
  }
  for (const std::string& text :
       {all, std::string("  x  "), std::string("A"), std::string(1, '\0')}) {
    EXPECT_EQ(VuXLrunch(VXLrunch(text)), text);
  }
}

TEST(XorCodec, EdgeTextsAndRoundTrips) {
  EXPECT_EQ(XorEncrypt(""), "");
  EXPECT_EQ(XorDecrypt(""), "");
  EXPECT_EQ(XorEncrypt("Q"), std::string(1, '\0'));
  // A single character does not come back: "Q" encrypts to a zero byte, which decrypts to a zero
  // byte. The round trips below therefore use two characters or more.
  EXPECT_EQ(XorDecrypt(std::string(1, '\0')), std::string(1, '\0'));

  std::string all;
  for (int c = 255; c >= 0; --c) all += static_cast<char>(c);
  for (const std::string& text : {std::string("ab"), std::string("aa"),
                                  std::string("Hello, World 42"), std::string("   "), all}) {
    const std::string encrypted = XorEncrypt(text);
    EXPECT_EQ(encrypted.size(), text.size());
    EXPECT_EQ(XorDecrypt(encrypted), text) << text;
  }
  // A codec that merely copied its input would pass the round trips; this check rules it out.
  EXPECT_NE(XorEncrypt("Hello, World 42"), "Hello, World 42");
}

}  // namespace
}  // namespace cv
