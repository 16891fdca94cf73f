// The names shown for control codes: keyboard keys, joystick parts on any stick, and the
// numbers that every other code falls back to.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "controls/controls.h"
#include "platform/input.h"

namespace cv {
namespace {

TEST(KeyNameTest, NamesOfCodes) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      // keyboard
      {65, "A"}, {90, "Z"}, {48, "0"}, {57, "9"}, {49, "1"}, {97, "1"}, {96, "0"}, {105, "9"},
      {13, "Return"}, {47, "Help"}, {19, "Pause"}, {144, "NumLock"}, {1, "Left Mousebutton"},
      {2, "Right Mousebutton"}, {3, "Middle Mousebutton"}, {8, "Backspace"}, {9, "Tab"},
      {12, "Clear"}, {27, "Escape"}, {32, "Space"}, {33, "Page Up"}, {34, "Page Down"},
      {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"}, {91, "Sys Left"},
      {92, "Sys Right"}, {106, "*"}, {107, "+"}, {109, "-"}, {110, "."}, {111, "/"},
      {112, "F1"}, {121, "F10"}, {123, "F12"}, {145, "ScrollLock"}, {160, "LShift"},
      {165, "RAlt"}, {173, "Mute"}, {174, "Volume Down"}, {175, "Volume Up"}, {186, ";"},
      {189, "-"}, {192, "'"}, {219, "["}, {220, "\\"}, {221, "]"}, {222, "#"}, {223, "`"},
      {226, "\\"},
      // joystick parts, the same on every stick
      {300, "Y-"}, {350, "Y-"}, {400, "Y-"}, {450, "Y-"}, {301, "Y+"}, {302, "X-"},
      {303, "X+"}, {304, "Z-"}, {305, "Z+"}, {306, "U-"}, {307, "U+"}, {308, "V-"},
      {309, "V+"}, {310, "R-"}, {311, "R+"}, {320, "Up"}, {325, "Right"}, {328, "Down"},
      {323, "Left"}, {473, "Left"}, {330, "0"}, {380, "0"}, {349, "19"},
      // everything else: a part name or the remainder less 30
      {124, "-6"}, {4, "Z-"}, {14, "-16"}, {0, "Y-"}, {255, "Z+"}, {-1, "-31"}, {-50, "Y-"},
      {-20, "-50"}, {312, "-18"}, {321, "-9"}, {500, "Y-"}, {999, "19"}, {INT_MIN, "-78"},
      {INT_MAX, "17"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyName(c.code), c.name) << c.code;
}

// A letter or punctuation key is named as the player's layout prints it; a key that prints
// nothing (a dead key) keeps its UK name.
TEST(KeyNameTest, LettersFollowTheLayout) {
  struct Case {
    const char* layout;
    std::vector<std::pair<int, int>> keys;  // scancode, keycode
    std::vector<std::pair<int, std::string>> names;
  };
  const Case cases[] = {
      {"de",
       {{SDL_SCANCODE_Y, 'z'}, {SDL_SCANCODE_Z, 'y'}, {SDL_SCANCODE_SEMICOLON, 0xF6}, {SDL_SCANCODE_MINUS, 0xDF},
        {SDL_SCANCODE_APOSTROPHE, 0xE4}, {SDL_SCANCODE_LEFTBRACKET, 0xFC}, {SDL_SCANCODE_NONUSHASH, '#'},
        {SDL_SCANCODE_NONUSBACKSLASH, '<'}, {SDL_SCANCODE_EQUALS, 0}},
       {{90, "Z"}, {89, "Y"}, {186, "\xD6"}, {189, "\xDF"}, {192, "\xC4"}, {219, "\xDC"}, {222, "#"}, {226, "<"},
        {187, "="}}},
      {"fr",
       {{SDL_SCANCODE_Q, 'a'}, {SDL_SCANCODE_A, 'q'}, {SDL_SCANCODE_SEMICOLON, 'm'}, {SDL_SCANCODE_M, ','},
        {SDL_SCANCODE_COMMA, ';'}, {SDL_SCANCODE_APOSTROPHE, 0xF9}},
       {{65, "A"}, {81, "Q"}, {77, "M"}, {188, ","}, {186, ";"}, {192, "\xD9"}}},
      {"the keymap SDL starts with", {}, {{186, ";"}, {189, "-"}, {192, "'"}, {219, "["}}},
  };
  for (const Case& c : cases) {
    plat::SetKeyLayoutForTesting(c.keys);
    for (const auto& [code, name] : c.names) EXPECT_EQ(KeyName(code), name) << c.layout << ": " << code;
  }
  plat::SetKeyLayoutForTesting({});
}

// The keycodes SDL reads from X for the keys whose code a layout decides, unshifted, in the order
// of their scancodes: A to Z, 1 to 0, "-" to "/" and the ISO key beside left Shift. 0x40000000 is
// a dead key. As setxkbmap sets them on Xorg.
constexpr std::array<int, 49> kLayoutScancodes = {
    4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 100};
struct RealLayout {
  const char* name;
  std::array<int, 49> keycodes;
};
const RealLayout kRealLayouts[] = {
    {"gb", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71,
            0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
            0x39, 0x30, 0x2d, 0x3d, 0x5b, 0x5d, 0x23, 0x23, 0x3b, 0x27, 0x60, 0x2c, 0x2e, 0x2f, 0x5c}},
    {"tr(f)", {0x75, 0xe7, 0x76, 0x65, 0x11f, 0x61, 0xfc, 0x74, 0x6e, 0x6b, 0x6d, 0x6c, 0x73, 0x7a, 0x68, 0x70, 0x66,
               0x131, 0x69, 0x6f, 0x72, 0x63, 0x67, 0xf6, 0x64, 0x6a, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
               0x39, 0x30, 0x2f, 0x2d, 0x71, 0x77, 0x78, 0x23, 0x79, 0x15f, 0x2b, 0x62, 0x2e, 0x2c, 0x3c}},
    {"tr", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x131, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71,
            0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
            0x39, 0x30, 0x2a, 0x2d, 0x11f, 0xfc, 0x2c, 0x23, 0x15f, 0x69, 0x22, 0xf6, 0xe7, 0x2e, 0x3c}},
    {"de", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71,
            0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x7a, 0x79, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
            0x39, 0x30, 0xdf, 0x40000000, 0xfc, 0x2b, 0x23, 0x23, 0xf6, 0xe4, 0x40000000, 0x2c, 0x2e, 0x2d, 0x3c}},
    {"fr", {0x71, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x2c, 0x6e, 0x6f, 0x70, 0x61,
            0x72, 0x73, 0x74, 0x75, 0x76, 0x7a, 0x78, 0x79, 0x77, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
            0x39, 0x30, 0x29, 0x3d, 0x40000000, 0x24, 0x2a, 0x23, 0x6d, 0xf9, 0xb2, 0x3b, 0x3a, 0x21, 0x3c}},
    {"be", {0x71, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x2c, 0x6e, 0x6f, 0x70, 0x61,
            0x72, 0x73, 0x74, 0x75, 0x76, 0x7a, 0x78, 0x79, 0x77, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38,
            0x39, 0x30, 0x29, 0x2d, 0x40000000, 0x24, 0xb5, 0x23, 0x6d, 0xf9, 0xb2, 0x3b, 0x3a, 0x3d, 0x3c}},
    {"us(dvorak)", {0x61, 0x78, 0x6a, 0x65, 0x2e, 0x75, 0x69, 0x64, 0x63, 0x68, 0x74, 0x6e, 0x6d, 0x62, 0x72, 0x6c,
                    0x27, 0x70, 0x6f, 0x79, 0x67, 0x6b, 0x2c, 0x71, 0x66, 0x3b, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                    0x37, 0x38, 0x39, 0x30, 0x5b, 0x5d, 0x2f, 0x3d, 0x5c, 0x23, 0x73, 0x2d, 0x60, 0x77, 0x76, 0x7a,
                    0x3c}},
};

std::vector<std::pair<int, int>> KeysOf(const RealLayout& layout) {
  std::vector<std::pair<int, int>> keys;
  for (size_t i = 0; i < kLayoutScancodes.size(); ++i) keys.emplace_back(kLayoutScancodes[i], layout.keycodes[i]);
  return keys;
}

// On every layout each key has a code of its own, a key printing A to Z has that letter's, and
// the button of each code names what its key prints (the UK name for a dead key).
TEST(KeyNameTest, EveryKeyOfARealLayoutHasACodeOfItsOwnAndIsNamedAsPrinted) {
  for (const RealLayout& layout : kRealLayouts) {
    SCOPED_TRACE(layout.name);
    plat::SetKeyLayoutForTesting(KeysOf(layout));
    std::map<int, int> key_of_code;
    for (size_t i = 0; i < kLayoutScancodes.size(); ++i) {
      const int sc = kLayoutScancodes[i], keycode = layout.keycodes[i];
      const int code = plat::VirtualKeyOfKey(sc, keycode);
      ASSERT_GT(code, 0) << "scancode " << sc;
      ASSERT_LT(code, 255) << "scancode " << sc;
      const auto [other, fresh] = key_of_code.emplace(code, sc);
      EXPECT_TRUE(fresh) << "scancodes " << other->second << " and " << sc << " both give " << code;
      if (keycode >= 'a' && keycode <= 'z') {
        EXPECT_EQ(code, keycode - 'a' + 'A') << "scancode " << sc;
      }
      std::string name;
      if (keycode >= 'a' && keycode <= 'z') {
        name = std::string(1, static_cast<char>(keycode - 0x20));
      } else if (keycode >= 0xE0 && keycode <= 0xFE) {
        name = std::string(1, static_cast<char>(keycode - 0x20));
      } else if (keycode < 0x100) {
        name = std::string(1, static_cast<char>(keycode));
      }
      if (keycode == 0x11F) name = "G Breve";
      if (keycode == 0x131) name = "Dotless I";
      if (keycode == 0x15F) name = "S Cedilla";
      if (keycode == 0x40000000) {
        EXPECT_FALSE(KeyName(code).empty());
      } else {
        EXPECT_EQ(KeyName(code), name) << "scancode " << sc << ", code " << code;
      }
    }
  }
  plat::SetKeyLayoutForTesting({});
}

// The codes a player's saved keys already have stay where no other key of the layout has them,
// and the keys that shared a code have one each.
TEST(KeyNameTest, CodesOfRealLayouts) {
  struct Case {
    const char* layout;
    int scancode;
    int code;  // a negative code: any but this one
    const char* name;
  };
  const Case cases[] = {
      // Turkish F: the letters that UK has no key for take no letter's code, and are named so.
      {"tr(f)", SDL_SCANCODE_G, -71, "\xDC"},
      {"tr(f)", SDL_SCANCODE_W, 71, "G"},
      {"tr(f)", SDL_SCANCODE_X, -88, "\xD6"},
      {"tr(f)", SDL_SCANCODE_BACKSLASH, 88, "X"},
      {"tr(f)", SDL_SCANCODE_B, -66, "\xC7"},
      {"tr(f)", SDL_SCANCODE_COMMA, 66, "B"},
      {"tr(f)", SDL_SCANCODE_E, -69, "G Breve"},
      {"tr(f)", SDL_SCANCODE_D, 69, "E"},
      {"tr(f)", SDL_SCANCODE_R, -82, "Dotless I"},
      {"tr(f)", SDL_SCANCODE_U, 82, "R"},
      {"tr(f)", SDL_SCANCODE_APOSTROPHE, 192, "S Cedilla"},
      {"tr(f)", SDL_SCANCODE_SLASH, 191, ","},
      {"tr", SDL_SCANCODE_I, -73, "Dotless I"},
      {"tr", SDL_SCANCODE_APOSTROPHE, 73, "I"},
      {"tr", SDL_SCANCODE_SEMICOLON, 186, "S Cedilla"},
      // German: Ö, Ä, Ü and ß keep their places' codes, as saved before.
      {"de", SDL_SCANCODE_SEMICOLON, 186, "\xD6"},
      {"de", SDL_SCANCODE_APOSTROPHE, 192, "\xC4"},
      {"de", SDL_SCANCODE_LEFTBRACKET, 219, "\xDC"},
      {"de", SDL_SCANCODE_MINUS, 189, "\xDF"},
      {"de", SDL_SCANCODE_SLASH, 191, "-"},
      {"de", SDL_SCANCODE_NONUSBACKSLASH, 226, "<"},
      {"de", SDL_SCANCODE_Y, 90, "Z"},
      // AZERTY: the comma at UK's M has the comma's code, so ";" where UK's comma is has its own.
      {"fr", SDL_SCANCODE_M, 188, ","},
      {"fr", SDL_SCANCODE_COMMA, 186, ";"},
      {"fr", SDL_SCANCODE_SEMICOLON, 77, "M"},
      {"be", SDL_SCANCODE_M, 188, ","},
      {"be", SDL_SCANCODE_COMMA, 186, ";"},
      {"be", SDL_SCANCODE_BACKSLASH, 220, "\xB5"},
      // Dvorak: the apostrophe at UK's Q has its code, and "-" at UK's apostrophe one of its own.
      {"us(dvorak)", SDL_SCANCODE_Q, 192, "'"},
      {"us(dvorak)", SDL_SCANCODE_APOSTROPHE, -192, "-"},
      {"us(dvorak)", SDL_SCANCODE_Z, 186, ";"},
      // UK: the key beside Enter, which SDL sends as backslash, prints "#".
      {"gb", SDL_SCANCODE_BACKSLASH, 220, "#"},
      {"gb", SDL_SCANCODE_NONUSBACKSLASH, 226, "\\"},
      {"gb", SDL_SCANCODE_SEMICOLON, 186, ";"},
  };
  for (const Case& c : cases) {
    const RealLayout* layout = nullptr;
    for (const RealLayout& l : kRealLayouts) {
      if (std::string(l.name) == c.layout) layout = &l;
    }
    ASSERT_NE(layout, nullptr) << c.layout;
    plat::SetKeyLayoutForTesting(KeysOf(*layout));
    const size_t at = static_cast<size_t>(
        std::find(kLayoutScancodes.begin(), kLayoutScancodes.end(), c.scancode) - kLayoutScancodes.begin());
    const int code = plat::VirtualKeyOfKey(c.scancode, layout->keycodes[at]);
    if (c.code > 0) {
      EXPECT_EQ(code, c.code) << c.layout << ": scancode " << c.scancode;
    } else {
      EXPECT_NE(code, -c.code) << c.layout << ": scancode " << c.scancode;
    }
    EXPECT_EQ(KeyName(code), c.name) << c.layout << ": scancode " << c.scancode << ", code " << code;
  }
  plat::SetKeyLayoutForTesting({});
}

// A code that no key of the layout gives (a binding made on another layout) says so, rather than
// naming a key that is not there.
TEST(KeyNameTest, ACodeNoKeyGivesSaysSo) {
  // Two keys printing "a": the second takes a code of its own, and none is left at Q.
  plat::SetKeyLayoutForTesting({{SDL_SCANCODE_A, 'a'}, {SDL_SCANCODE_Q, 'a'}});
  EXPECT_EQ(KeyName(81), "No Key");
  EXPECT_EQ(KeyName(65), "A");
  EXPECT_NE(plat::VirtualKeyOfKey(SDL_SCANCODE_Q, 'a'), 65);
  // Keys of the same place on every layout keep their names; codes no layout uses keep the
  // numbers of the table.
  EXPECT_EQ(KeyName(13), "Return");
  EXPECT_EQ(KeyName(124), "-6");
  EXPECT_EQ(KeyName(200), "Y-");
  plat::SetKeyLayoutForTesting({});
}

TEST(KeyNameTest, EveryNamedKeyCanArrive) {
  // A code 500 higher is in no table and falls back to the same name, so a code whose name
  // differs from it has a name of its own. Codes 1 to 3 name the mouse buttons, and SDL knows no
  // key for 42 (Print).
  bool arrives[256] = {};
  for (int scancode = 0; scancode < 512; ++scancode) {
    arrives[plat::VirtualKeyOfScancode(scancode)] = true;
  }
  int named = 0;
  for (int code = 4; code <= 255; ++code) {
    if (KeyName(code) == KeyName(code + 500) || code == 42) continue;
    ++named;
    EXPECT_TRUE(arrives[code]) << code << " " << KeyName(code);
  }
  EXPECT_EQ(named, 115 - 3 - 1);
}

TEST(KeyNameTest, NoCodeHasAnEmptyName) {
  for (int code = -600; code <= 600; ++code) EXPECT_FALSE(KeyName(code).empty()) << code;
}

}  // namespace
}  // namespace cv
