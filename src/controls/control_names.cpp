// The short names that screens show for control codes: keyboard keys as printed on a UK
// keyboard, but for the letter and punctuation keys, which are named as the player's layout prints
// them (Ö where UK has ";"); joystick parts without their stick, anything else as a number.
#include <array>
#include <string_view>

#include "controls/controls.h"
#include "platform/input.h"

namespace cv {

namespace {

using Names = std::array<std::string_view, 256>;

constexpr Names BuildKeyNames() {
  constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4",
                                                        "5", "6", "7", "8", "9"};
  constexpr std::array<std::string_view, 26> kLetters = {
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
      "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  constexpr std::array<std::string_view, 12> kFunctionKeys = {
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  Names t{};
  t[1] = "Left Mousebutton";
  t[2] = "Right Mousebutton";
  t[3] = "Middle Mousebutton";
  t[8] = "Backspace";
  t[9] = "Tab";
  t[12] = "Clear";
  t[13] = "Return";
  t[19] = "Pause";
  t[20] = "CapsLock";
  t[27] = "Escape";
  t[32] = "Space";
  t[33] = "Page Up";
  t[34] = "Page Down";
  t[35] = "End";
  t[36] = "Home";
  t[37] = "Left";
  t[38] = "Up";
  t[39] = "Right";
  t[40] = "Down";
  t[41] = "Select";
  t[42] = "Print";
  t[43] = "Execute";
  t[44] = "Screen";
  t[45] = "Insert";
  t[46] = "Delete";
  t[47] = "Help";
  for (size_t i = 0; i < kDigits.size(); ++i) {
    t[48 + i] = kDigits[i];
    t[96 + i] = kDigits[i];  // the numeric pad prints the same digits
  }
  for (size_t i = 0; i < kLetters.size(); ++i) t[65 + i] = kLetters[i];
  t[91] = "Sys Left";
  t[92] = "Sys Right";
  t[106] = "*";
  t[107] = "+";
  t[109] = "-";
  t[110] = ".";
  t[111] = "/";
  for (size_t i = 0; i < kFunctionKeys.size(); ++i) t[112 + i] = kFunctionKeys[i];
  t[144] = "NumLock";
  t[145] = "ScrollLock";
  t[160] = "LShift";
  t[161] = "RShift";
  t[162] = "LControl";
  t[163] = "RControl";
  t[164] = "LAlt";
  t[165] = "RAlt";
  t[173] = "Mute";
  t[174] = "Volume Down";
  t[175] = "Volume Up";
  t[186] = ";";
  t[187] = "=";
  t[188] = ",";
  t[189] = "-";
  t[190] = ".";
  t[191] = "/";
  t[192] = "'";
  t[219] = "[";
  t[220] = "\\";
  t[221] = "]";
  t[222] = "#";
  t[223] = "`";
  t[226] = "\\";
  return t;
}

constexpr Names kKeyNames = BuildKeyNames();

// Names of the joystick parts 0 to 28; the parts between have none.
constexpr std::array<std::string_view, 29> kPartNames = {
    "Y-", "Y+", "X-", "X+", "Z-", "Z+", "U-", "U+", "V-", "V+", "R-", "R+", "", "", "",
    "",   "",   "",   "",   "",   "Up", "",   "",   "Left", "", "Right", "", "", "Down"};

// The screens draw Latin-1: the letters of a layout that Latin-1 lacks are named in words.
std::string_view NameOfWideLetter(int letter) {
  switch (letter) {
    case 0x11E:
    case 0x11F:
      return "G Breve";
    case 0x130:
      return "I Dot";
    case 0x131:
      return "Dotless I";
    case 0x15E:
    case 0x15F:
      return "S Cedilla";
    default:
      return {};
  }
}

// The name of what a key prints; empty when it cannot be drawn.
std::string PrintedName(int printed) {
  const bool drawable = (printed > 0x20 && printed < 0x7F) || (printed > 0xA0 && printed <= 0xFF && printed != 0xAD);
  if (drawable) return std::string(1, static_cast<char>(printed));
  return std::string(NameOfWideLetter(printed));
}

}  // namespace

std::string KeyName(int code) {
  if (code >= 0 && code < static_cast<int>(kKeyNames.size())) {
    // Letter, digit and punctuation keys are named as the layout prints them, so a button names
    // a key the player can find; a binding that no key of this layout gives says so.
    const int printed = plat::PrintedOnKey(code);
    if (printed == plat::kNoKeyGivesIt) return "No Key";
    if (std::string name = PrintedName(printed); !name.empty()) return name;
    const std::string_view name = kKeyNames[static_cast<size_t>(code)];
    if (!name.empty()) return std::string(name);
  }
  // The remainder keeps the sign of the code, so negative codes never reach a part name.
  const int part = code % 50;
  if (part >= 0 && part < static_cast<int>(kPartNames.size())) {
    const std::string_view name = kPartNames[static_cast<size_t>(part)];
    if (!name.empty()) return std::string(name);
  }
  return std::to_string(part - 30);
}

}  // namespace cv
