// The names shown for control codes: keyboard keys, joystick parts on any stick, and the
// numbers that every other code falls back to.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <climits>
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

// A letter key is named by the letter the player's layout prints on it; a key that prints none
// keeps its UK name.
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
       {{90, "Z"}, {89, "Y"}, {186, "\xD6"}, {189, "\xDF"}, {192, "\xC4"}, {219, "\xDC"}, {222, "#"}, {226, "\\"},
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
