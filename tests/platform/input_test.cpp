// The input layer against the real SDL event queue: pushed events must reach the layer's own key,
// mouse, character and close-request state, and the virtual mouse must follow the canvas scale.
#include "platform/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

#include "platform/display.h"
#include "platform/display_native.h"
#include "platform/draw.h"
#include "platform/system.h"

namespace cv::plat {
namespace {

void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A key event as SDL sends it: the key's place, and what the layout types there (by default the
// keymap SDL was started with).
void PushKey(SDL_Scancode sc, bool down, bool repeat = false, SDL_Keycode sym = SDLK_UNKNOWN) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_GetKeyFromScancode(sc);
  Push(e);
}

void PushText(const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  utf8.copy(e.text.text, sizeof(e.text.text) - 1);
  Push(e);
}

void PushButton(Uint8 sdl_button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = sdl_button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  Push(e);
}

void PushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  Push(e);
}

void PushWindowEvent(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  Push(e);
}

// The pending events taken in, then two frame ends: a press no longer holds by itself, so a level
// test sees the key as it is now.
void PassFrames() {
  PollSystem();
  for (int frame = 0; frame < 2; ++frame) {
    EndInputFrame();
    EndMouseFrame();
  }
}

std::vector<int> DrainChars() {
  std::vector<int> chars;
  for (int c = GetChar(); c != 0; c = GetChar()) chars.push_back(c);
  return chars;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init());
    ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "text input needs SDL's video module";
    PollSystem();
    FlushKeys();
    for (int button = 1; button <= 3; ++button) {
      InjectMouseButton(button, false);
      MouseHit(button);
    }
    CloseRequested();
  }
};

TEST(VirtualKeyOfScancodeTest, NamedKeysGetTheirWindowsCodes) {
  struct Case {
    int scancode;
    int vk;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, 65},
      {SDL_SCANCODE_M, 77},
      {SDL_SCANCODE_Z, 90},
      {SDL_SCANCODE_0, 48},
      {SDL_SCANCODE_1, 49},
      {SDL_SCANCODE_9, 57},
      {SDL_SCANCODE_F1, 112},
      {SDL_SCANCODE_F4, 115},
      {SDL_SCANCODE_F12, 123},
      {SDL_SCANCODE_LEFT, 37},
      {SDL_SCANCODE_UP, 38},
      {SDL_SCANCODE_RIGHT, 39},
      {SDL_SCANCODE_DOWN, 40},
      {SDL_SCANCODE_TAB, 9},
      {SDL_SCANCODE_ESCAPE, 27},
      {SDL_SCANCODE_RETURN, 13},
      {SDL_SCANCODE_SPACE, 32},
      {SDL_SCANCODE_BACKSPACE, 8},
      {SDL_SCANCODE_LSHIFT, 160},
      {SDL_SCANCODE_RSHIFT, 161},
      {SDL_SCANCODE_LCTRL, 162},
      {SDL_SCANCODE_RCTRL, 163},
      {SDL_SCANCODE_LALT, 164},
      {SDL_SCANCODE_RALT, 165},
      {SDL_SCANCODE_INSERT, 45},
      {SDL_SCANCODE_DELETE, 46},
      {SDL_SCANCODE_HOME, 36},
      {SDL_SCANCODE_END, 35},
      {SDL_SCANCODE_PAGEUP, 33},
      {SDL_SCANCODE_PAGEDOWN, 34},
      {SDL_SCANCODE_KP_0, 96},
      {SDL_SCANCODE_KP_1, 97},
      {SDL_SCANCODE_KP_9, 105},
      {SDL_SCANCODE_KP_MULTIPLY, 106},
      {SDL_SCANCODE_KP_PLUS, 107},
      {SDL_SCANCODE_KP_MINUS, 109},
      {SDL_SCANCODE_KP_PERIOD, 110},
      {SDL_SCANCODE_KP_DIVIDE, 111},
      {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_SEMICOLON, 186},
      {SDL_SCANCODE_EQUALS, 187},
      {SDL_SCANCODE_COMMA, 188},
      {SDL_SCANCODE_MINUS, 189},
      {SDL_SCANCODE_PERIOD, 190},
      {SDL_SCANCODE_SLASH, 191},
      // By position, as the UK layout numbers them.
      {SDL_SCANCODE_GRAVE, 223},
      {SDL_SCANCODE_APOSTROPHE, 192},
      {SDL_SCANCODE_NONUSHASH, 222},
      {SDL_SCANCODE_NONUSBACKSLASH, 226},
      {SDL_SCANCODE_LEFTBRACKET, 219},
      {SDL_SCANCODE_BACKSLASH, 220},
      {SDL_SCANCODE_RIGHTBRACKET, 221},
      {SDL_SCANCODE_CAPSLOCK, 20},
      {SDL_SCANCODE_PAUSE, 19},
      {SDL_SCANCODE_PRINTSCREEN, 44},
      {SDL_SCANCODE_NUMLOCKCLEAR, 144},
      {SDL_SCANCODE_SCROLLLOCK, 145},
      {SDL_SCANCODE_LGUI, 91},
      {SDL_SCANCODE_RGUI, 92},
      {SDL_SCANCODE_APPLICATION, 93},
      {SDL_SCANCODE_CLEAR, 12},
      {SDL_SCANCODE_SELECT, 41},
      {SDL_SCANCODE_EXECUTE, 43},
      {SDL_SCANCODE_HELP, 47},
      {SDL_SCANCODE_MUTE, 173},
      {SDL_SCANCODE_AUDIOMUTE, 173},
      {SDL_SCANCODE_VOLUMEDOWN, 174},
      {SDL_SCANCODE_VOLUMEUP, 175},
      // Keys without a Windows code here, and numbers that are no scancode at all.
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_F13, 0},
      {SDL_SCANCODE_AUDIONEXT, 0},
      {-1, 0},
      {SDL_NUM_SCANCODES, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyOfScancode(c.scancode), c.vk) << "scancode " << c.scancode;
  }
}

// Letters and digits arrive as the layout prints them, every other key by its place, unless
// another key of the layout has that place's code.
TEST(VirtualKeyOfKeyTest, LettersAndDigitsFollowTheLayout) {
  using Keys = std::vector<std::pair<int, int>>;
  const Keys de = {{SDL_SCANCODE_Y, 'z'},           {SDL_SCANCODE_Z, 'y'},  {SDL_SCANCODE_SEMICOLON, 0xF6},
                   {SDL_SCANCODE_MINUS, 0xDF},      {SDL_SCANCODE_SLASH, '-'},
                   {SDL_SCANCODE_NONUSBACKSLASH, '<'}, {SDL_SCANCODE_GRAVE, '^'}};
  const Keys fr = {{SDL_SCANCODE_Q, 'a'},         {SDL_SCANCODE_A, 'q'},     {SDL_SCANCODE_W, 'z'},
                   {SDL_SCANCODE_Z, 'w'},         {SDL_SCANCODE_SEMICOLON, 'm'}, {SDL_SCANCODE_M, ','},
                   {SDL_SCANCODE_COMMA, ';'},     {SDL_SCANCODE_GRAVE, 0xB2}};
  struct Case {
    const char* layout;
    const Keys* keys;
    int scancode, keycode, vk;
  };
  const Keys uk;
  const Case cases[] = {
      {"uk", &uk, SDL_SCANCODE_Z, 'z', 90},
      {"uk", &uk, SDL_SCANCODE_SEMICOLON, ';', 186},
      {"de", &de, SDL_SCANCODE_Y, 'z', 90},
      {"de", &de, SDL_SCANCODE_Z, 'y', 89},
      {"de", &de, SDL_SCANCODE_SEMICOLON, 0xF6, 186},  // Ö keeps the place's code
      {"de", &de, SDL_SCANCODE_MINUS, 0xDF, 189},      // ß
      {"de", &de, SDL_SCANCODE_SLASH, '-', 191},       // "-" too: ß has 189
      {"de", &de, SDL_SCANCODE_NONUSBACKSLASH, '<', 226},
      {"de", &de, SDL_SCANCODE_GRAVE, '^', 223},
      {"fr", &fr, SDL_SCANCODE_Q, 'a', 65},
      {"fr", &fr, SDL_SCANCODE_A, 'q', 81},
      {"fr", &fr, SDL_SCANCODE_W, 'z', 90},
      {"fr", &fr, SDL_SCANCODE_SEMICOLON, 'm', 77},
      {"fr", &fr, SDL_SCANCODE_M, ',', 188},  // M's place, but no M: the comma it types
      {"fr", &fr, SDL_SCANCODE_COMMA, ';', 186},  // the comma has its place's code: ";" has its own
      {"fr", &fr, SDL_SCANCODE_1, '1', 49},  // SDL gives AZERTY's digit row its digits
      {"fr", &fr, SDL_SCANCODE_GRAVE, 0xB2, 223},
      {"any", &uk, SDL_SCANCODE_KP_1, SDLK_KP_1, 97},
      {"any", &uk, SDL_SCANCODE_RETURN, SDLK_RETURN, 13},
      {"any", &uk, SDL_SCANCODE_F11, SDLK_F11, 122},
      {"none known", &uk, SDL_SCANCODE_M, SDLK_UNKNOWN, 77},
      {"none known", &uk, SDL_SCANCODE_F13, SDLK_F13, 0},
  };
  for (const Case& c : cases) {
    SetKeyLayoutForTesting(*c.keys);
    EXPECT_EQ(VirtualKeyOfKey(c.scancode, c.keycode), c.vk) << c.layout << ": scancode " << c.scancode;
  }
  SetKeyLayoutForTesting({});
}

TEST_F(InputTest, KeysArriveAsTheLetterTheLayoutPrints) {
  // A German keyboard: the key printed Z sits where UK has Y.
  PushKey(SDL_SCANCODE_Y, true, false, 'z');
  EXPECT_TRUE(KeyDown(90));
  EXPECT_FALSE(KeyDown(89));
  EXPECT_EQ(KeyHit(90), 1);
  // The layout changes while it is held: it is let go as the key it went down as.
  PassFrames();
  PushKey(SDL_SCANCODE_Y, false, false, 'y');
  EXPECT_FALSE(KeyDown(90));
  EXPECT_FALSE(KeyDown(89));
}

// A key's repeats and its release keep the code it went down with, whatever the layout has become
// since: a Z held through a change to German (where that key prints Y) is up once let go.
TEST_F(InputTest, ARepeatAfterALayoutChangeKeepsTheCodeTheKeyWentDownWith) {
  PushKey(SDL_SCANCODE_Z, true, false, 'z');
  EXPECT_TRUE(KeyDown(90));
  PassFrames();
  SetKeyLayoutForTesting({{SDL_SCANCODE_Y, 'z'}, {SDL_SCANCODE_Z, 'y'}});
  PushKey(SDL_SCANCODE_Z, true, true, 'y');
  EXPECT_TRUE(KeyDown(90));
  EXPECT_FALSE(KeyDown(89));
  EXPECT_EQ(KeyHitOrRepeat(90), 2);
  PushKey(SDL_SCANCODE_Z, false, false, 'y');
  EXPECT_FALSE(KeyDown(90));
  EXPECT_FALSE(KeyDown(89));
  SetKeyLayoutForTesting({});
}

// A letter's key let go is up although a key held at that letter's UK place still is: on a German
// keyboard the key printed Y sits where UK has Z.
TEST_F(InputTest, AHeldKeyKeepsOnlyItsOwnCodeDown) {
  SetKeyLayoutForTesting({{SDL_SCANCODE_Y, 'z'}, {SDL_SCANCODE_Z, 'y'}});
  PushKey(SDL_SCANCODE_Z, true, false, 'y');  // Y, held on
  PushKey(SDL_SCANCODE_Y, true, false, 'z');  // Z, tapped
  PassFrames();
  EXPECT_TRUE(KeyDown(89));
  EXPECT_TRUE(KeyDown(90));
  PushKey(SDL_SCANCODE_Y, false, false, 'z');
  EXPECT_FALSE(KeyDown(90));
  EXPECT_TRUE(KeyDown(89));
  PushKey(SDL_SCANCODE_Z, false, false, 'y');
  EXPECT_FALSE(KeyDown(89));
  SetKeyLayoutForTesting({});
}

TEST_F(InputTest, KeyEventsSetLevelAndCountPressesUntilTaken) {
  PushKey(SDL_SCANCODE_A, true);
  EXPECT_TRUE(KeyDown(65));
  // Repeats keep the key down but are no new presses.
  PushKey(SDL_SCANCODE_A, true, true);
  PushKey(SDL_SCANCODE_A, true, true);
  EXPECT_EQ(KeyHit(65), 1);
  EXPECT_EQ(KeyHit(65), 0);
  EXPECT_TRUE(KeyDown(65));
  // A loop that only tests the level still sees the release.
  PassFrames();
  PushKey(SDL_SCANCODE_A, false);
  EXPECT_FALSE(KeyDown(65));

  for (int i = 0; i < 3; ++i) {
    PushKey(SDL_SCANCODE_SPACE, true);
    PushKey(SDL_SCANCODE_SPACE, false);
  }
  PassFrames();
  EXPECT_FALSE(KeyDown(32));
  EXPECT_EQ(KeyHit(32), 3);
  EXPECT_EQ(KeyHit(32), 0);
  EXPECT_FALSE(KeyDown(65));
}

TEST_F(InputTest, ModifiersArriveBySideOnly) {
  struct Case {
    SDL_Scancode left, right;
    int left_vk, right_vk, sideless_vk;
  };
  const Case cases[] = {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, 160, 161, 16},
                        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, 162, 163, 17},
                        {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, 164, 165, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sideless_vk);
    PushKey(c.left, true);
    EXPECT_TRUE(KeyDown(c.left_vk));
    EXPECT_FALSE(KeyDown(c.right_vk));
    EXPECT_FALSE(KeyDown(c.sideless_vk));
    PushKey(c.right, true);
    PassFrames();
    PushKey(c.left, false);
    EXPECT_FALSE(KeyDown(c.left_vk));
    EXPECT_TRUE(KeyDown(c.right_vk));
    PushKey(c.right, false);
    EXPECT_EQ(KeyHit(c.sideless_vk), 0);
    EXPECT_EQ(KeyHit(c.left_vk), 1);
    EXPECT_EQ(KeyHit(c.right_vk), 1);
  }
}

TEST_F(InputTest, BothEnterKeysHoldCode13UntilBothAreUp) {
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PassFrames();
  PushKey(SDL_SCANCODE_RETURN, false);
  EXPECT_TRUE(KeyDown(13));
  PushKey(SDL_SCANCODE_KP_ENTER, false);
  EXPECT_FALSE(KeyDown(13));
  EXPECT_EQ(KeyHit(13), 2);
}

TEST_F(InputTest, TypedCharactersArriveInOrderAsLatin1) {
  PushText("Ab");
  PushKey(SDL_SCANCODE_BACKSPACE, true);
  PushKey(SDL_SCANCODE_BACKSPACE, true, true);  // a held Backspace keeps deleting
  PushKey(SDL_SCANCODE_BACKSPACE, false);
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_RETURN, true, true);  // a held Enter confirms once
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_LEFT, true);  // cursor and function keys type nothing
  PushKey(SDL_SCANCODE_F1, true);
  PushText("\xC3\xA9\xE2\x82\xAC\xC3\xBF");  // e acute, the euro sign (not Latin-1), y diaeresis
  PushText("\xC3");                          // a sequence cut short
  PushText("\xC0\xA9\x80x");                 // an overlong form and a stray continuation byte
  PushText("\x7F\t ");
  EXPECT_EQ(DrainChars(), (std::vector<int>{'A', 'b', 8, 8, 13, 0xE9, 0xFF, 'x', 0x7F, ' '}));
  EXPECT_EQ(GetChar(), 0);
}

TEST_F(InputTest, UnreadCharactersKeepOnlyTheNewest) {
  for (int i = 0; i < 1000; ++i) InjectChar(32 + i % 200);
  const std::vector<int> chars = DrainChars();
  ASSERT_FALSE(chars.empty());
  ASSERT_LT(chars.size(), 1000u);
  EXPECT_EQ(chars.back(), 32 + 999 % 200);
  for (size_t k = 1; k < chars.size(); ++k) {
    ASSERT_EQ(chars[k], 32 + (chars[k - 1] - 32 + 1) % 200) << "characters lost in the middle";
  }
}

TEST_F(InputTest, InjectionSetsTheStateAnEventWould) {
  InjectKey(90, true);
  InjectKey(90, true);  // still held: no second press
  EXPECT_TRUE(KeyDown(90));
  EXPECT_EQ(KeyHit(90), 1);
  PassFrames();
  InjectKey(90, false);
  EXPECT_FALSE(KeyDown(90));

  InjectKey(165, true);
  EXPECT_TRUE(KeyDown(165));
  EXPECT_FALSE(KeyDown(18));
  PassFrames();
  InjectKey(165, false);
  EXPECT_FALSE(KeyDown(165));

  for (int code : {0, -1, 256, int{'Q'}}) InjectChar(code);
  EXPECT_EQ(DrainChars(), std::vector<int>{'Q'});

  // Codes outside the tables name nothing.
  InjectKey(-1, true);
  InjectKey(256, true);
  InjectMouseButton(0, true);
  InjectMouseButton(4, true);
  for (int vk : {-1, 256, 1000}) {
    EXPECT_FALSE(KeyDown(vk));
    EXPECT_EQ(KeyHit(vk), 0);
  }
  for (int button : {-1, 0, 4}) {
    EXPECT_FALSE(MouseDown(button));
    EXPECT_EQ(MouseHit(button), 0);
  }
}

TEST_F(InputTest, MouseButtonsAndPositionFollowEvents) {
  struct Case {
    Uint8 sdl_button;
    int button;
  };
  const Case cases[] = {{SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    PushButton(c.sdl_button, true, 10 * c.button, 20 * c.button);
    EXPECT_TRUE(MouseDown(c.button));
    EXPECT_EQ(MouseX(), 10 * c.button);
    EXPECT_EQ(MouseY(), 20 * c.button);
    for (int other = 1; other <= 3; ++other) {
      if (other != c.button) {
        EXPECT_FALSE(MouseDown(other));
      }
    }
    PushButton(c.sdl_button, false, 0, 0);
    PushButton(c.sdl_button, true, 0, 0);
    EXPECT_EQ(MouseHit(c.button), 2);
    EXPECT_EQ(MouseHit(c.button), 0);
    PassFrames();
    PushButton(c.sdl_button, false, 0, 0);
    EXPECT_FALSE(MouseDown(c.button));
  }
  PushButton(SDL_BUTTON_X1, true, 5, 6);
  for (int button = 1; button <= 3; ++button) EXPECT_FALSE(MouseDown(button));

  PushMotion(123, 45);
  EXPECT_EQ(MouseX(), 123);
  EXPECT_EQ(MouseY(), 45);
}

TEST_F(InputTest, CloseRequestResetsWhenRead) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_TRUE(CloseRequested());
  EXPECT_FALSE(CloseRequested());

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(CloseRequested());
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(CloseRequested());
  EXPECT_FALSE(CloseRequested());

  InjectCloseRequest();
  EXPECT_TRUE(CloseRequested());
  EXPECT_FALSE(CloseRequested());
}

TEST_F(InputTest, FlushKeysDropsKeysHitsCharactersAndPendingKeyEvents) {
  PushKey(SDL_SCANCODE_A, true);
  PushText("q");
  InjectMouseButton(1, true);
  PollSystem();
  // Still in SDL's queue when the flush comes.
  PushKey(SDL_SCANCODE_B, true);
  PushText("w");
  PushMotion(77, 88);

  FlushKeys();
  EXPECT_FALSE(KeyDown(65));
  EXPECT_EQ(KeyHit(65), 0);
  EXPECT_FALSE(KeyDown(66));
  EXPECT_EQ(KeyHit(66), 0);
  EXPECT_EQ(GetChar(), 0);
  EXPECT_EQ(MouseHit(1), 0);
  // The mouse is not the keyboard: its level and its events stay.
  EXPECT_TRUE(MouseDown(1));
  EXPECT_EQ(MouseX(), 77);

  // B was taken in before the flush and is still held: it stays up until it has been let go.
  PushKey(SDL_SCANCODE_B, true, true);
  EXPECT_FALSE(KeyDown(66));
  PushKey(SDL_SCANCODE_B, false);
  PushKey(SDL_SCANCODE_B, true);
  EXPECT_TRUE(KeyDown(66));
  EXPECT_EQ(KeyHit(66), 1);
  PushKey(SDL_SCANCODE_B, false);
}

TEST_F(InputTest, AKeyHeldThroughAFlushNeitherActsNorTypesUntilReleased) {
  // Each key held when the keyboard is flushed, then repeating as a held key does, with the
  // text the system sends along with each repeat.
  struct Case {
    SDL_Scancode scancode;
    int vk;
    const char* text;
  };
  const Case cases[] = {{SDL_SCANCODE_ESCAPE, 27, ""},
                        {SDL_SCANCODE_RETURN, 13, ""},
                        {SDL_SCANCODE_BACKSPACE, 8, ""},
                        {SDL_SCANCODE_Z, 90, "z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    PushKey(c.scancode, true);
    if (*c.text != 0) PushText(c.text);
    FlushKeys();
    for (int repeat = 0; repeat < 3; ++repeat) {
      PushKey(c.scancode, true, true);
      if (*c.text != 0) PushText(c.text);
      EXPECT_FALSE(KeyDown(c.vk));
    }
    EXPECT_EQ(KeyHitOrRepeat(c.vk), 0);
    EXPECT_EQ(DrainChars(), std::vector<int>{});
    // Let go once, and the key works again: a press, its repeats and its text.
    PushKey(c.scancode, false);
    EXPECT_FALSE(KeyDown(c.vk));
    PushKey(c.scancode, true);
    if (*c.text != 0) PushText(c.text);
    PushKey(c.scancode, true, true);
    EXPECT_TRUE(KeyDown(c.vk));
    EXPECT_EQ(KeyHitOrRepeat(c.vk), 2);
    EXPECT_EQ(DrainChars().empty(), c.vk == 27) << "Escape types nothing, the others do";
    PushKey(c.scancode, false);
    FlushKeys();
  }
  // Text that comes without a key of its own (an input method) is not held back.
  InjectKey(65, true);
  FlushKeys();
  PushText("x");
  EXPECT_EQ(DrainChars(), std::vector<int>{'x'});
  InjectKey(65, false);
}

TEST_F(InputTest, APressHoldsUntilTheEndOfTheNextFrameAndCountsOnce) {
  struct Case {
    const char* what;
    std::function<void(bool)> set;  // the key or button goes down or up
    std::function<bool()> down;
    std::function<int()> hits;
    std::function<void()> end_frame;
  };
  const Case cases[] = {
      {"key by event", [](bool d) { PushKey(SDL_SCANCODE_Q, d); }, [] { return KeyDown(81); },
       [] { return KeyHit(81); }, EndInputFrame},
      {"injected key", [](bool d) { InjectKey(81, d); }, [] { return KeyDown(81); },
       [] { return KeyHit(81); }, EndInputFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tap between two polls is held at the polls of the rest of its frame and of the next.
    c.set(true);
    c.set(false);
    EXPECT_TRUE(c.down());
    c.end_frame();
    EXPECT_TRUE(c.down());
    EXPECT_TRUE(c.down());
    c.end_frame();
    EXPECT_FALSE(c.down());
    EXPECT_EQ(c.hits(), 1);
    EXPECT_EQ(c.hits(), 0);

    // Held over many frames it is down until released, and released it is up at once.
    c.set(true);
    for (int frame = 0; frame < 5; ++frame) {
      EXPECT_TRUE(c.down());
      c.end_frame();
    }
    c.set(false);
    EXPECT_FALSE(c.down());
    EXPECT_EQ(c.hits(), 1);

    // Three taps within one frame: three hits, one frame held.
    for (int tap = 0; tap < 3; ++tap) {
      c.set(true);
      c.set(false);
    }
    EXPECT_EQ(c.hits(), 3);
    c.end_frame();
    EXPECT_TRUE(c.down());
    c.end_frame();
    EXPECT_FALSE(c.down());
  }
}

TEST_F(InputTest, AClickHoldsWithThePointerSampleAfterIt) {
  EndMouseFrame();  // frames are running: the pointer was sampled just now
  PushButton(SDL_BUTTON_LEFT, true, 1, 1);
  PushButton(SDL_BUTTON_LEFT, false, 1, 1);
  // Not before the sample: the frame's pointer position is still the one from before the click.
  EXPECT_FALSE(MouseDown(1));
  EndMouseFrame();
  EXPECT_TRUE(MouseDown(1));
  EXPECT_TRUE(MouseDown(1));
  EXPECT_FALSE(MouseDown(2));
  EndMouseFrame();
  EXPECT_FALSE(MouseDown(1));
  EXPECT_EQ(MouseHit(1), 1);
  // Held down, the button is down at once and until released, whatever the samples.
  PushButton(SDL_BUTTON_RIGHT, true, 1, 1);
  EXPECT_TRUE(MouseDown(2));
  EndMouseFrame();
  EndMouseFrame();
  EXPECT_TRUE(MouseDown(2));
  PushButton(SDL_BUTTON_RIGHT, false, 1, 1);
  EXPECT_FALSE(MouseDown(2));
}

TEST_F(InputTest, APressSeenInALoopThatEndsNoFramesLastsAQuarterSecond) {
  UseManualClock(5000);
  EndMouseFrame();
  Delay(200);  // no frame for longer than any frame takes: a wait between screens
  InjectKey(27, true);
  InjectKey(27, false);
  InjectMouseButton(1, true);
  InjectMouseButton(1, false);
  EXPECT_TRUE(MouseDown(1));
  int waited = 0;
  while (KeyDown(27) && waited < 1000) {
    EXPECT_TRUE(MouseDown(1));
    Delay(1);
    ++waited;
  }
  EXPECT_EQ(waited, 250);
  EXPECT_FALSE(MouseDown(1));
  UseSystemClock();
}

TEST_F(InputTest, APressOutlastsFramesSlowerThanTheWaitLimit) {
  // A loaded machine: frames of 400 ms that sleep only the limiter's 2 ms. A tap early in one is
  // seen at its end, and through the next, as on a fast machine; then a wait lets it run out.
  UseManualClock(5000);
  EndInputFrame();
  EndMouseFrame();
  InjectKey(27, true);
  InjectKey(27, false);
  InjectMouseButton(1, true);
  InjectMouseButton(1, false);
  for (int frame = 0; frame < 2; ++frame) {
    AdvanceClock(398);
    Delay(2);
    EXPECT_TRUE(KeyDown(27)) << "frame " << frame;
    EXPECT_EQ(MouseDown(1), frame == 1) << "frame " << frame;
    EndInputFrame();
    EndMouseFrame();
  }
  EXPECT_FALSE(KeyDown(27));
  EXPECT_FALSE(MouseDown(1));
  EXPECT_EQ(KeyHit(27), 1);
  EXPECT_EQ(MouseHit(1), 1);
  UseSystemClock();
}

TEST_F(InputTest, RepeatsAreHitsOnlyForTheTextEntryCount) {
  PushKey(SDL_SCANCODE_BACKSPACE, true);
  PushKey(SDL_SCANCODE_BACKSPACE, true, true);
  PushKey(SDL_SCANCODE_BACKSPACE, true, true);
  EXPECT_EQ(KeyHitOrRepeat(8), 3);
  EXPECT_EQ(KeyHitOrRepeat(8), 0);
  PushKey(SDL_SCANCODE_BACKSPACE, true, true);
  // Taking the presses takes the repeats with them, so neither count reports a key twice.
  EXPECT_EQ(KeyHit(8), 0);
  EXPECT_EQ(KeyHitOrRepeat(8), 0);
  InjectKeyRepeat(8);
  InjectKeyRepeat(8);
  EXPECT_EQ(KeyHitOrRepeat(8), 2);
  EXPECT_TRUE(KeyDown(8));
  PassFrames();
  PushKey(SDL_SCANCODE_BACKSPACE, false);
  EXPECT_FALSE(KeyDown(8));
  for (int vk : {-1, 256}) EXPECT_EQ(KeyHitOrRepeat(vk), 0);
}

TEST_F(InputTest, TextInputIsSwitchedOn) {
  PollSystem();
  EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST_F(InputTest, WithoutADisplayTheMouseIsInCanvasUnits) {
  ASSERT_FALSE(DisplayOpen());
  MoveVirtualMouse(100.4f, 50.6f);
  EXPECT_EQ(MouseX(), 100);
  EXPECT_EQ(MouseY(), 51);
  InjectMouseMove(30, 40);
  EXPECT_FLOAT_EQ(VirtualMouseX(), 30.0f);
  EXPECT_FLOAT_EQ(VirtualMouseY(), 40.0f);
}

TEST_F(InputTest, VirtualMouseIsStretchedOverTheWindow) {
  ASSERT_TRUE(OpenDisplay(640, 480, 0, 0));
  SetVirtualResolution(1280, 960);
  InjectMouseMove(320, 120);
  EXPECT_FLOAT_EQ(VirtualMouseX(), 640.0f);
  EXPECT_FLOAT_EQ(VirtualMouseY(), 240.0f);

  MoveVirtualMouse(1000.0f, 900.0f);
  EXPECT_EQ(MouseX(), 500);
  EXPECT_EQ(MouseY(), 450);
  // The warp's own motion event lands on the same pixel.
  PollSystem();
  EXPECT_FLOAT_EQ(VirtualMouseX(), 1000.0f);
  EXPECT_FLOAT_EQ(VirtualMouseY(), 900.0f);

  SetVirtualResolution(1600, 900);
  InjectMouseMove(640, 480);
  EXPECT_FLOAT_EQ(VirtualMouseX(), 1600.0f);
  EXPECT_FLOAT_EQ(VirtualMouseY(), 900.0f);
  CloseDisplay();
}

// The desktop changes the window's size under the program (a mode change, a monitor plugged in):
// from the next present on the canvas fills the new size, the pointer maps onto it, and the handler
// hears of it once. A size event that changes nothing is no change.
TEST_F(InputTest, AWindowThatChangesSizeIsFollowedAtTheNextFrame) {
  ASSERT_TRUE(OpenDisplay(640, 480, 0, 0));
  SetVirtualResolution(1280, 960);
  std::vector<std::pair<int, int>> told;
  SetDisplayResizedHandler([&](int w, int h) { told.emplace_back(w, h); });
  // The canvas's right half in red.
  auto draw = [] {
    Cls();
    SetColor(255, 0, 0);
    DrawRect(640, 0, 640, 960);
  };
  auto red_at = [](int x, int y) { return (ReadPixel(ReadFramePixels(), x, y) >> 16 & 255) == 255; };
  draw();
  Present(false);

  PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
  draw();
  Present(false);
  EXPECT_TRUE(told.empty()) << "a size event without a new size";

  SDL_SetWindowSize(static_cast<SDL_Window*>(NativeWindow()), 320, 240);
  PollSystem();
  draw();
  Present(false);  // drawn before the change was seen: the frame after it follows
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{320, 240}}));
  draw();
  EXPECT_EQ(ReadFramePixels().width, 320);
  EXPECT_TRUE(red_at(200, 100));
  EXPECT_FALSE(red_at(100, 100));
  Present(false);
  InjectMouseMove(160, 120);
  EXPECT_FLOAT_EQ(VirtualMouseX(), 640.0f);
  EXPECT_FLOAT_EQ(VirtualMouseY(), 480.0f);
  EXPECT_EQ(DisplayWidth(), 640) << "the mode opened stays the display's size";

  SDL_SetWindowSize(static_cast<SDL_Window*>(NativeWindow()), 640, 480);
  PollSystem();
  Present(false);
  EXPECT_EQ(told.size(), 2u);
  SetDisplayResizedHandler(nullptr);
  CloseDisplay();
}

}  // namespace
}  // namespace cv::plat
