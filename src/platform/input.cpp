// Polled input over SDL's event queue: key and mouse-button levels and hit counts, typed
// characters, the mouse position and the close request. SDL's own keyboard state never sees pushed
// events, so the layer keeps all of it here and applies every event itself; tests push events or
// inject state.
//
// Screens poll levels once a frame, but a tap (down and up within a millisecond, as xdotool sends
// it, or a human tap shorter than a slow frame) can fall between two polls. So a press also keeps
// its key or button held until the end of the next frame, and a key still held when the keyboard
// is flushed is ignored, repeats and typed text included, until it has been let go once.
//
// A player reads the letter printed on a key, so letters and digits follow the layout (SDL's
// keycode): on a German keyboard the key printed Z is the Z key. Every other key keeps its place
// (the scancode) and the number of that place on a UK keyboard, unless another key of the layout
// already has that number: no two keys of one layout share a code.
#include "platform/input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/display_native.h"
#include "platform/render_internal.h"
#include "platform/draw.h"
#include "platform/joystick.h"
#include "platform/key_codes.h"

namespace cv::plat {

namespace {

constexpr int kKeyCount = 256;
constexpr int kButtonCount = 4;  // 1 left, 2 right, 3 middle; 0 unused
// A loop that never reads typed characters (a game) must not grow the queue for the whole run;
// only the newest characters matter to whoever reads them later.
constexpr size_t kMaxQueuedChars = 256;

// A press counts as held until this many frame ends have passed since it...
constexpr uint32_t kPressFrames = 2;
// ...or, in a loop that ends no frames (a wait for a release), until it has slept this long since
// the later of the press and the last frame end. Sleep, not time: a frame that takes longer than
// this on a loaded machine sleeps hardly at all, and must not lose the press it was given.
constexpr uint64_t kPressHoldSleptMs = 250;
// More than the limiter sleeps in any frame: when the pointer has not been sampled for this much
// sleep, no frame is running.
constexpr uint64_t kNoFrameSleptMs = 100;

// When a key or button last went down, so a tap is still seen by the polls of the next frame.
struct Press {
  bool recent = false;
  uint32_t frame = 0;
  uint64_t slept = 0;
};

struct InputState {
  std::array<bool, kKeyCount> key_down{};
  std::array<int, kKeyCount> key_hits{};
  std::array<int, kKeyCount> key_repeats{};
  std::array<Press, kKeyCount> key_press{};
  // Held when the keyboard was flushed: neither down nor counted until released once.
  std::array<bool, kKeyCount> key_ignored{};
  // Physical keys held, so a key code shared by two keys (both Enters) stays down until both are
  // up.
  std::array<bool, SDL_NUM_SCANCODES> scancode_down{};
  // The code each physical key went down as: a layout changed while it is held still lets it go.
  std::array<int, SDL_NUM_SCANCODES> scancode_vk{};
  std::array<bool, kButtonCount> button_down{};
  std::array<int, kButtonCount> button_hits{};
  std::array<Press, kButtonCount> button_press{};
  std::deque<int> chars;
  uint32_t frame = 0;
  uint64_t frame_end_slept = 0;
  // Mouse samples taken: a click holds until a frame has polled it with the pointer position of
  // a sample taken after it.
  uint32_t mouse_frame = 0;
  uint64_t mouse_sampled_slept = 0;
  // The typed text of a repeat of an ignored key comes right after its key event.
  bool drop_next_text = false;
  int mouse_x = 0, mouse_y = 0;
  bool close_requested = false;
  bool text_input_started = false;
  uint64_t last_pump_tick = ~uint64_t{0};
  // A test's layout, when not empty: the keycode of each scancode listed, in place of the system's
  // keymap.
  std::vector<std::pair<int, int>> test_layout;
};

InputState s;

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildScancodeTable() {
  std::array<uint8_t, SDL_NUM_SCANCODES> t{};
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<uint8_t>('A' + i);
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>('1' + i);
  t[SDL_SCANCODE_0] = '0';
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(112 + i);
  t[SDL_SCANCODE_LEFT] = 37;
  t[SDL_SCANCODE_UP] = 38;
  t[SDL_SCANCODE_RIGHT] = 39;
  t[SDL_SCANCODE_DOWN] = 40;
  t[SDL_SCANCODE_BACKSPACE] = 8;
  t[SDL_SCANCODE_TAB] = 9;
  t[SDL_SCANCODE_RETURN] = 13;
  t[SDL_SCANCODE_KP_ENTER] = 13;
  t[SDL_SCANCODE_PAUSE] = 19;
  t[SDL_SCANCODE_CAPSLOCK] = 20;
  t[SDL_SCANCODE_ESCAPE] = 27;
  t[SDL_SCANCODE_SPACE] = 32;
  t[SDL_SCANCODE_PAGEUP] = 33;
  t[SDL_SCANCODE_PAGEDOWN] = 34;
  t[SDL_SCANCODE_END] = 35;
  t[SDL_SCANCODE_HOME] = 36;
  t[SDL_SCANCODE_CLEAR] = 12;
  t[SDL_SCANCODE_KP_CLEAR] = 12;
  t[SDL_SCANCODE_SELECT] = 41;
  t[SDL_SCANCODE_EXECUTE] = 43;
  t[SDL_SCANCODE_PRINTSCREEN] = 44;
  t[SDL_SCANCODE_INSERT] = 45;
  t[SDL_SCANCODE_DELETE] = 46;
  t[SDL_SCANCODE_HELP] = 47;
  t[SDL_SCANCODE_LGUI] = 91;
  t[SDL_SCANCODE_RGUI] = 92;
  t[SDL_SCANCODE_APPLICATION] = 93;
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(97 + i);
  t[SDL_SCANCODE_KP_0] = 96;
  t[SDL_SCANCODE_KP_MULTIPLY] = 106;
  t[SDL_SCANCODE_KP_PLUS] = 107;
  t[SDL_SCANCODE_KP_MINUS] = 109;
  t[SDL_SCANCODE_KP_PERIOD] = 110;
  t[SDL_SCANCODE_KP_DIVIDE] = 111;
  t[SDL_SCANCODE_NUMLOCKCLEAR] = 144;
  t[SDL_SCANCODE_SCROLLLOCK] = 145;
  t[SDL_SCANCODE_LSHIFT] = kKeyLeftShift;
  t[SDL_SCANCODE_RSHIFT] = kKeyRightShift;
  t[SDL_SCANCODE_LCTRL] = kKeyLeftControl;
  t[SDL_SCANCODE_RCTRL] = kKeyRightControl;
  t[SDL_SCANCODE_LALT] = kKeyLeftAlt;
  t[SDL_SCANCODE_RALT] = kKeyRightAlt;
  t[SDL_SCANCODE_MUTE] = 173;
  t[SDL_SCANCODE_AUDIOMUTE] = 173;
  t[SDL_SCANCODE_VOLUMEDOWN] = 174;
  t[SDL_SCANCODE_VOLUMEUP] = 175;
  // The punctuation keys by position, numbered as on the UK layout the key names are written
  // for: left of 1 is 223, the apostrophe key 192, the ISO key beside Enter 222 and the ISO key
  // beside left Shift 226.
  t[SDL_SCANCODE_SEMICOLON] = 186;
  t[SDL_SCANCODE_EQUALS] = 187;
  t[SDL_SCANCODE_COMMA] = 188;
  t[SDL_SCANCODE_MINUS] = 189;
  t[SDL_SCANCODE_PERIOD] = 190;
  t[SDL_SCANCODE_SLASH] = 191;
  t[SDL_SCANCODE_GRAVE] = 223;
  t[SDL_SCANCODE_LEFTBRACKET] = 219;
  t[SDL_SCANCODE_BACKSLASH] = 220;
  t[SDL_SCANCODE_RIGHTBRACKET] = 221;
  t[SDL_SCANCODE_APOSTROPHE] = 192;
  t[SDL_SCANCODE_NONUSHASH] = 222;
  t[SDL_SCANCODE_NONUSBACKSLASH] = 226;
  return t;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kScancodeToVk = BuildScancodeTable();

bool LetterOrDigitCode(int vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

// The UK code of a punctuation key by the character it types unshifted, 0 for any other character.
int PunctuationCode(int keycode) {
  switch (keycode) {
    case ';': return 186;
    case '=': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '\'': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '#': return 222;
    case '`': return 223;
    default: return 0;
  }
}

// What the player's layout types with the key at the scancode, unshifted (SDL's keycode).
int KeycodeOf(int scancode) {
  for (const auto& [sc, keycode] : s.test_layout) {
    if (sc == scancode) return keycode;
  }
  return SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
}

// The keys whose code the layout decides: the letters, the digit row and the punctuation keys.
// Every other key keeps its place's code whatever the layout.
constexpr bool LayoutScancode(int scancode) {
  return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
         (scancode >= SDL_SCANCODE_MINUS && scancode <= SDL_SCANCODE_SLASH) ||
         scancode == SDL_SCANCODE_NONUSBACKSLASH;
}

// Those keys in the order of their scancodes.
constexpr std::array<uint8_t, 49> BuildLayoutScancodes() {
  std::array<uint8_t, 49> t{};
  size_t n = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (LayoutScancode(sc)) t[n++] = static_cast<uint8_t>(sc);
  }
  return t;
}

constexpr std::array<uint8_t, 49> kLayoutScancodes = BuildLayoutScancodes();

// The UK punctuation keys' codes, then codes no key of any layout has, for the keys of a layout
// that would otherwise share a code with another key.
constexpr std::array<uint8_t, 13 + 26> BuildSpareCodes() {
  std::array<uint8_t, 13 + 26> t{};
  size_t n = 0;
  for (int vk = 186; vk <= 192; ++vk) t[n++] = static_cast<uint8_t>(vk);
  for (int vk = 219; vk <= 223; ++vk) t[n++] = static_cast<uint8_t>(vk);
  t[n++] = 226;
  for (int vk = 193; vk <= 218; ++vk) t[n++] = static_cast<uint8_t>(vk);
  return t;
}

constexpr std::array<uint8_t, 13 + 26> kSpareCodes = BuildSpareCodes();

// A keycode that stands for no character (a dead key, a key SDL names by its scancode).
bool PrintsNothing(int keycode) { return keycode <= 0 || (keycode & SDLK_SCANCODE_MASK) != 0; }

// The code of every key the layout decides, 0 for the others. A code names one key of the
// layout, never two: a key that prints a letter A to Z or a digit takes that code; a letter's
// place that prints punctuation takes the punctuation's code; every other key its place's code.
// A key whose code another key took in that order (the Turkish Ö where UK has X, on a keyboard
// whose X sits elsewhere; the French ";" at UK's comma, whose place the comma took) goes by the
// punctuation it prints when that code is free, and else takes the first spare code, by
// scancode, so one layout always gives the same codes. When override_scancode is a key, its
// keycode is override_keycode (the event's own) in place of the keymap's.
std::array<uint8_t, SDL_NUM_SCANCODES> LayoutCodes(int override_scancode = -1,
                                                   int override_keycode = 0) {
  std::array<int, SDL_NUM_SCANCODES> keycodes{};
  for (const int sc : kLayoutScancodes) keycodes[sc] = sc == override_scancode ? override_keycode : KeycodeOf(sc);
  // The code a key asks for, by rank: 0 a letter or digit printed, 1 punctuation printed at a
  // letter's place, 2 a punctuation place, 3 a letter's place printing anything else.
  auto wish = [&](int sc, int& rank) {
    const int keycode = keycodes[sc];
    const int place = kScancodeToVk[static_cast<size_t>(sc)];
    if (keycode >= 'a' && keycode <= 'z') {
      rank = 0;
      return 'A' + (keycode - 'a');
    }
    if (keycode >= '0' && keycode <= '9') {
      rank = 0;
      return keycode;
    }
    if (!LetterOrDigitCode(place)) {
      rank = 2;
      return place;
    }
    const int punctuation = PunctuationCode(keycode);
    rank = punctuation != 0 ? 1 : 3;
    return punctuation != 0 ? punctuation : place;
  };
  std::array<uint8_t, SDL_NUM_SCANCODES> codes{};
  std::array<bool, kKeyCount> taken{};
  auto claim = [&](int sc, int vk) {
    if (vk <= 0 || vk >= kKeyCount || taken[static_cast<size_t>(vk)]) return false;
    taken[static_cast<size_t>(vk)] = true;
    codes[static_cast<size_t>(sc)] = static_cast<uint8_t>(vk);
    return true;
  };
  std::array<int, SDL_NUM_SCANCODES> refused{};
  size_t refused_count = 0;
  for (int wanted_rank = 0; wanted_rank < 4; ++wanted_rank) {
    for (const int sc : kLayoutScancodes) {
      int rank = 0;
      const int vk = wish(sc, rank);
      if (rank == wanted_rank && !claim(sc, vk)) refused[refused_count++] = sc;
    }
  }
  std::sort(refused.begin(), refused.begin() + static_cast<ptrdiff_t>(refused_count));
  for (size_t i = 0; i < refused_count; ++i) {
    const int sc = refused[i];
    if (claim(sc, PunctuationCode(keycodes[sc]))) continue;
    for (const uint8_t spare : kSpareCodes) {
      if (claim(sc, spare)) break;
    }
  }
  return codes;
}

// Whether the layout decides which key a code is (a letter, a digit, a punctuation key).
bool LayoutCode(int vk) {
  return LetterOrDigitCode(vk) || (vk >= 186 && vk <= 192) || (vk >= 219 && vk <= 223) ||
         vk == 226;
}

bool ValidKey(int vk) { return vk >= 0 && vk < kKeyCount; }
bool ValidButton(int button) { return button >= 1 && button < kButtonCount; }

void QueueChar(int code) {
  if (s.chars.size() >= kMaxQueuedChars) s.chars.pop_front();
  s.chars.push_back(code);
}

void NotePress(Press& press, uint32_t frame) {
  press.recent = true;
  press.frame = frame;
  press.slept = MillisecondsSlept();
}

uint64_t SleptSince(uint64_t then) { return MillisecondsSlept() - then; }

// Frames counted by frame (whose last end had slept frame_end_slept) since the press; a press
// that a waiting loop has slept past has run out.
uint32_t FramesSince(Press& press, uint32_t frame, uint64_t frame_end_slept) {
  if (!press.recent) return kPressFrames;
  const uint64_t waited = SleptSince(std::max(press.slept, frame_end_slept));
  if (frame - press.frame >= kPressFrames || waited >= kPressHoldSleptMs) press.recent = false;
  return press.recent ? frame - press.frame : kPressFrames;
}

// A key press made since the end of the previous frame holds through this frame's polls, even
// when the key is already up again.
bool PressHolds(Press& press) {
  return FramesSince(press, s.frame, s.frame_end_slept) < kPressFrames;
}

// A click holds for the polls that follow the next sample of the pointer, so every reader sees it
// with the position it was made at, never with the one before it. A loop that samples no pointer
// (a wait between screens) sees it at once.
bool ClickHolds(Press& press) {
  const uint32_t samples = FramesSince(press, s.mouse_frame, s.mouse_sampled_slept);
  if (samples >= kPressFrames) return false;
  return samples == 1 || SleptSince(s.mouse_sampled_slept) >= kNoFrameSleptMs;
}

// Only a change from up to down is a press: holding a key (or injecting it held every frame)
// counts once. Shift, Control and Alt arrive by side only (160 to 165): the side-less codes 16 to
// 18 are never held, so picking up a control never names a modifier twice.
void SetKey(int vk, bool down) {
  if (!down) s.key_ignored[vk] = false;
  if (down && !s.key_down[vk]) {
    s.key_ignored[vk] = false;
    ++s.key_hits[vk];
    NotePress(s.key_press[vk], s.frame);
  }
  s.key_down[vk] = down;
}

bool AnyScancodeHolds(int vk) {
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (s.scancode_down[sc] && s.scancode_vk[sc] == vk) return true;
  }
  return false;
}

// An auto-repeat: the key stays down and the repeat is counted apart from the presses.
void RepeatKey(int vk) {
  if (s.key_ignored[vk]) {
    s.drop_next_text = true;
    return;
  }
  s.key_down[vk] = true;
  ++s.key_repeats[vk];
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  const int sc = e.keysym.scancode;
  s.drop_next_text = false;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const bool repeat = e.repeat != 0;
  const int vk = repeat && s.scancode_down[sc] ? s.scancode_vk[sc] : VirtualKeyOfKey(sc, e.keysym.sym);
  s.scancode_down[sc] = true;
  s.scancode_vk[sc] = vk;
  if (repeat && s.key_ignored[vk]) {
    s.drop_next_text = true;
    return;
  }
  if (sc == SDL_SCANCODE_BACKSPACE) QueueChar(8);
  if (!repeat && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) QueueChar(13);
  if (vk == 0) return;
  if (repeat) {
    RepeatKey(vk);
  } else if (s.key_down[vk]) {
    // The other key of a shared code was already down: a fresh press all the same.
    ++s.key_hits[vk];
    NotePress(s.key_press[vk], s.frame);
  } else {
    SetKey(vk, true);
  }
}

void OnKeyUp(const SDL_KeyboardEvent& e) {
  const int sc = e.keysym.scancode;
  s.drop_next_text = false;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  const int vk = s.scancode_down[sc] ? s.scancode_vk[sc] : VirtualKeyOfKey(sc, e.keysym.sym);
  s.scancode_down[sc] = false;
  if (vk == 0 || AnyScancodeHolds(vk)) return;
  SetKey(vk, false);
}

// Bytes in the UTF-8 sequence that starts with lead; 0 for a byte that starts none (a stray
// continuation byte, or one that UTF-8 never uses).
int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0;
}

// Typed text arrives as UTF-8; our texts are 8-bit Latin-1, so anything beyond code 255 (and
// every malformed sequence) is dropped rather than turned into a wrong character.
void OnTextInput(std::string_view text) {
  if (s.drop_next_text) {
    s.drop_next_text = false;
    return;
  }
  constexpr std::array<uint32_t, 5> kLeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::array<uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = Utf8Length(lead);
    if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
      ++i;
      continue;
    }
    uint32_t code = lead & kLeadMask[static_cast<size_t>(length)];
    bool valid = true;
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    if (code < kSmallest[static_cast<size_t>(length)]) continue;  // overlong
    if (code >= 32 && code <= 255) QueueChar(static_cast<int>(code));
  }
}

int ButtonOfSdl(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 3;
    default:
      return 0;
  }
}

void SetButton(int button, bool down) {
  if (down && !s.button_down[button]) {
    ++s.button_hits[button];
    NotePress(s.button_press[button], s.mouse_frame);
  }
  s.button_down[button] = down;
}

void ApplyEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
      OnKeyDown(e.key);
      break;
    case SDL_KEYUP:
      OnKeyUp(e.key);
      break;
    case SDL_TEXTINPUT:
      OnTextInput(std::string_view(e.text.text, strnlen(e.text.text, sizeof(e.text.text))));
      break;
    case SDL_MOUSEMOTION:
      s.mouse_x = e.motion.x;
      s.mouse_y = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      s.mouse_x = e.button.x;
      s.mouse_y = e.button.y;
      if (const int button = ButtonOfSdl(e.button.button); button != 0) {
        SetButton(button, e.type == SDL_MOUSEBUTTONDOWN);
      }
      break;
    case SDL_QUIT:
      // Also how SDL's Wayland driver tells of a compositor that went away: that is no close
      // request, which would wait for a key that can no longer come.
      if (!QuitMeansDisplayLost()) s.close_requested = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) s.close_requested = true;
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) NoteWindowSizeChanged();
      // The window system may have lost the picture: the next frame is drawn in full.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        render::Invalidate();
      }
      break;
    case SDL_JOYDEVICEADDED:
      OpenJoystickDevice(e.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      CloseJoystickInstance(e.jdevice.which);
      break;
    default:
      break;
  }
}

// The window's size as the mouse sees it; without an open display, window pixels are canvas units.
bool WindowSize(int& w, int& h) {
  if (!DisplayOpen()) return false;
  w = DisplayWidth();
  h = DisplayHeight();
  if (SDL_Window* window = NativeWindow()) {
    // A desktop full screen can give the window another size than the one asked for, and the
    // mouse reports positions in the window it got.
    int real_w = 0, real_h = 0;
    SDL_GetWindowSize(window, &real_w, &real_h);
    if (real_w > 0 && real_h > 0) {
      w = real_w;
      h = real_h;
    }
  }
  return w > 0 && h > 0;
}

}  // namespace

void PollSystem() {
  // Once the display is gone nothing more comes from it, and asking would only fail again.
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0 || DisplayLost()) {
    LookForDisplayLoss();
    return;
  }
  if (!s.text_input_started && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_StartTextInput();
    s.text_input_started = true;
  }
  // Key tests call this hundreds of times a frame; asking the system (and the joystick drivers)
  // once a millisecond keeps that cheap, while events already queued are taken on every call.
  const uint64_t tick = SDL_GetTicks64();
  if (tick != s.last_pump_tick) {
    s.last_pump_tick = tick;
    SDL_PumpEvents();
  }
  constexpr int kBatch = 64;
  std::array<SDL_Event, kBatch> events;
  for (;;) {
    const int n =
        SDL_PeepEvents(events.data(), kBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) ApplyEvent(events[static_cast<size_t>(i)]);
    if (n < kBatch) break;
  }
}

bool KeyDown(int vk) {
  PollSystem();
  if (!ValidKey(vk)) return false;
  return s.key_down[vk] || PressHolds(s.key_press[vk]);
}

int KeyHit(int vk) {
  PollSystem();
  if (!ValidKey(vk)) return 0;
  const int hits = s.key_hits[vk];
  s.key_hits[vk] = 0;
  s.key_repeats[vk] = 0;
  return hits;
}

int KeyHitOrRepeat(int vk) {
  PollSystem();
  if (!ValidKey(vk)) return 0;
  const int hits = s.key_hits[vk] + s.key_repeats[vk];
  s.key_hits[vk] = 0;
  s.key_repeats[vk] = 0;
  return hits;
}

bool MouseDown(int button) {
  PollSystem();
  if (!ValidButton(button)) return false;
  return s.button_down[button] || ClickHolds(s.button_press[button]);
}

int MouseHit(int button) {
  PollSystem();
  if (!ValidButton(button)) return 0;
  const int hits = s.button_hits[button];
  s.button_hits[button] = 0;
  return hits;
}

int GetChar() {
  PollSystem();
  if (s.chars.empty()) return 0;
  const int code = s.chars.front();
  s.chars.pop_front();
  return code;
}

void FlushKeys() {
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0 && !DisplayLost()) {
    // Whatever happened before the flush is taken in first, releases included, and then cleared,
    // so a key let go just before it is not mistaken for one still held.
    SDL_PumpEvents();
    s.last_pump_tick = SDL_GetTicks64();
    PollSystem();
  }
  // A key still held reads as up, and its repeats neither count nor type, until it is let go.
  for (int vk = 0; vk < kKeyCount; ++vk) {
    if (s.key_down[static_cast<size_t>(vk)]) s.key_ignored[static_cast<size_t>(vk)] = true;
  }
  s.key_down.fill(false);
  s.key_hits.fill(0);
  s.key_repeats.fill(0);
  s.key_press.fill(Press{});
  s.button_hits.fill(0);
  s.button_press.fill(Press{});
  s.chars.clear();
  s.drop_next_text = false;
}

void EndInputFrame() {
  ++s.frame;
  s.frame_end_slept = MillisecondsSlept();
}

void EndMouseFrame() {
  ++s.mouse_frame;
  s.mouse_sampled_slept = MillisecondsSlept();
}

float VirtualMouseX() {
  PollSystem();
  int w = 0, h = 0;
  if (!WindowSize(w, h)) return static_cast<float>(s.mouse_x);
  return static_cast<float>(s.mouse_x) * static_cast<float>(VirtualWidth()) / static_cast<float>(w);
}

float VirtualMouseY() {
  PollSystem();
  int w = 0, h = 0;
  if (!WindowSize(w, h)) return static_cast<float>(s.mouse_y);
  return static_cast<float>(s.mouse_y) * static_cast<float>(VirtualHeight()) /
         static_cast<float>(h);
}

int MouseX() {
  PollSystem();
  return s.mouse_x;
}

int MouseY() {
  PollSystem();
  return s.mouse_y;
}

void MoveVirtualMouse(float x, float y) {
  int w = 0, h = 0;
  if (!WindowSize(w, h) || VirtualWidth() <= 0 || VirtualHeight() <= 0) {
    s.mouse_x = static_cast<int>(std::lround(x));
    s.mouse_y = static_cast<int>(std::lround(y));
    return;
  }
  s.mouse_x =
      static_cast<int>(std::lround(x * static_cast<float>(w) / static_cast<float>(VirtualWidth())));
  s.mouse_y = static_cast<int>(
      std::lround(y * static_cast<float>(h) / static_cast<float>(VirtualHeight())));
  if (SDL_Window* window = NativeWindow(); window != nullptr && !DisplayLost()) {
    SDL_WarpMouseInWindow(window, s.mouse_x, s.mouse_y);
  }
}

bool CloseRequested() {
  PollSystem();
  const bool requested = s.close_requested;
  s.close_requested = false;
  return requested;
}

void InjectKey(int vk, bool down) {
  if (ValidKey(vk)) SetKey(vk, down);
}

void InjectKeyRepeat(int vk) {
  if (ValidKey(vk)) RepeatKey(vk);
}

void InjectMouseButton(int button, bool down) {
  if (ValidButton(button)) SetButton(button, down);
}

void InjectMouseMove(int window_x, int window_y) {
  s.mouse_x = window_x;
  s.mouse_y = window_y;
}

// 0 means "none waiting" to the reader, so only codes 1 to 255 can be queued.
void InjectChar(int code) {
  if (code >= 1 && code <= 255) QueueChar(code);
}

void InjectCloseRequest() { s.close_requested = true; }

int VirtualKeyOfScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kScancodeToVk[static_cast<size_t>(scancode)];
}

int VirtualKeyOfKey(int scancode, int keycode) {
  if (LayoutScancode(scancode)) return LayoutCodes(scancode, keycode)[static_cast<size_t>(scancode)];
  if (keycode >= 'a' && keycode <= 'z') return 'A' + (keycode - 'a');
  return VirtualKeyOfScancode(scancode);
}

int PrintedOnKey(int vk) {
  if (!ValidKey(vk) || (!LayoutCode(vk) && !(vk >= 193 && vk <= 218))) return 0;
  const std::array<uint8_t, SDL_NUM_SCANCODES> codes = LayoutCodes();
  for (const int sc : kLayoutScancodes) {
    if (codes[static_cast<size_t>(sc)] != vk) continue;
    const int keycode = KeycodeOf(sc);
    if (PrintsNothing(keycode)) return 0;
    // Upper case where Latin-1 has it (not for ß and ÿ), as the letters A to Z are named.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 0x20;
    if (keycode >= 0xE0 && keycode <= 0xFE && keycode != 0xF7) return keycode - 0x20;
    return keycode;
  }
  return LayoutCode(vk) ? kNoKeyGivesIt : 0;
}

void SetKeyLayoutForTesting(std::vector<std::pair<int, int>> keys) { s.test_layout = std::move(keys); }

}  // namespace cv::plat
