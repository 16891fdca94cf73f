// Finish: the one way out of the program. It records the game left behind as the way out's rule has
// it, saves the settings and the scores, shows the closing screen once, waits for whatever was held
// as it opened to be let go or for a new press (unless nobody is there to press one: a stop signal,
// the display's loss, a quit asked while a save waited), and ends the process. Without a display it
// does the file work only.
#include "engine/closing_screen.h"

#include <algorithm>
#include <array>

#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/way_out.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "platform/system.h"
#include "scores/scores_service.h"

namespace cv {

namespace {

constexpr int kReleasePasses = 120;

// What is down as the closing screen opens: the keys that ended the program, and taps the input
// layer still holds for the frame that never comes. They end nothing until they are let go;
// a press made after the opening ends the screen, even a second tap of the same key.
struct Holds {
  std::array<bool, 256> keys{};
  std::array<bool, 3> buttons{};  // mouse buttons 1 and 2
  bool stick = false;

  bool Any() const {
    return stick || buttons[1] || buttons[2] ||
           std::find(keys.begin(), keys.end(), true) != keys.end();
  }
};

Holds HeldAtOpening() {
  Holds holds;
  // The hit counts start here, so that a count later on is a press made after the opening.
  for (int vk = 1; vk <= 255; ++vk) {
    plat::KeyHit(vk);
    holds.keys[static_cast<size_t>(vk)] = plat::KeyDown(vk);
  }
  for (int button = 1; button <= 2; ++button) {
    plat::MouseHit(button);
    holds.buttons[static_cast<size_t>(button)] = plat::MouseDown(button);
  }
  holds.stick = GetStickKey() > 0;
  return holds;
}

// Forgets the holds that were let go, and those of keys and buttons pressed again since the
// opening (a press still held by the input layer reads down all the same).
void DropLetGo(Holds& holds) {
  for (int vk = 1; vk <= 255; ++vk) {
    bool& held = holds.keys[static_cast<size_t>(vk)];
    if (held && (plat::KeyHit(vk) > 0 || !plat::KeyDown(vk))) held = false;
  }
  for (int button = 1; button <= 2; ++button) {
    bool& held = holds.buttons[static_cast<size_t>(button)];
    if (held && (plat::MouseHit(button) > 0 || !plat::MouseDown(button))) held = false;
  }
  if (holds.stick && GetStickKey() == 0) holds.stick = false;
}

// Any key or joystick control (none while F11 or F12 is held, as GetKey has it), mouse button 1
// or 2, Alt+F4 or a close request, leaving out what is still held from the opening.
bool AnythingPressed(const Holds& holds) {
  if (!plat::KeyDown(plat::kKeyF11) && !plat::KeyDown(plat::kKeyF12)) {
    for (int vk = 1; vk <= 255; ++vk) {
      if (!holds.keys[static_cast<size_t>(vk)] && plat::KeyDown(vk)) return true;
    }
    if (!holds.stick && GetStickKey() > 0) return true;
  }
  for (int button = 1; button <= 2; ++button) {
    if (!holds.buttons[static_cast<size_t>(button)] && plat::MouseDown(button)) return true;
  }
  if (!holds.keys[plat::kKeyF4] && AltF4Down()) return true;
  return plat::CloseRequested() || NobodyMayBeThere(WayOutAsked());
}

// Waits, in passes of 16 ms, for what was held at the opening to be let go; gives up after 120
// passes, so a chord held on ends the program without a further key. True when a new press came
// meanwhile.
bool PressedWhileReleasing(Holds& holds) {
  for (int pass = 1; pass <= kReleasePasses; ++pass) {
    DropLetGo(holds);
    if (AnythingPressed(holds)) return true;
    const bool held = holds.Any();
    plat::Delay(16);
    if (!held) return false;
  }
  return false;
}

void DrawClosingScreen() {
  const int h = VScrh / 2;
  CLS3d(1);
  AddGradient();
  plat::DrawImage(logo, 256, 256, 0);
  plat::DrawImage(VrelLogo, static_cast<float>(VScrw - 256), 256, 0);

  UseFont(1, 6);
  SetCol(180, 255, 255, 1);
  Text(VScrw / 2, h, "Thanks for Playing", 1, 1);

  struct Line {
    int dy;
    float r, g, b;
    const char* text;
  };
  static constexpr Line kLines[] = {
      {40, 255, 255, 180, "Why not take the next few minutes to hop back to the site"},
      {80, 255, 255, 180, "where you found this game, and leave a comment."},
      {130, 255, 255, 180, "Good or bad, every little helps."},
      {180, 255, 210, 180, "There are so many wonderful homebrew communities"},
      {220, 255, 210, 180, "and developers out there, who bring you hundreds"},
      {260, 255, 210, 180, "of free games, every month."},
      {320, 255, 255, 180, "Give a little back."},
      {380, 180, 255, 255, "Feedback is King"},
  };
  UseFont(2, 5);
  for (const Line& line : kLines) {
    SetCol(line.r, line.g, line.b, 1);
    Text(40, h + line.dy, line.text, 0, 0);
  }
  // The way out's saves come after every other screen's last frame: what they could not do (the
  // scores kept beside their file, or nowhere) is told here or never.
  DrawComments();
  plat::Present(true);
}

// Where the way out is: the display's loss can come inside any call that talks to the display,
// its saves' waits included, and must neither start the saves again nor cut them short.
enum class Leaving { kNotYet, kSaving, kSaved };
Leaving g_leaving = Leaving::kNotYet;

[[noreturn]] void EndProcess() {
  CloseDebugLog();
  // A second run in the same process (the tests) starts with nothing asked.
  g_leaving = Leaving::kNotYet;
  ForgetWayOutAsked();
  plat::EndProcess(0);
}

}  // namespace

void Finish() {
  if (g_leaving == Leaving::kSaved) EndProcess();
  g_leaving = Leaving::kSaving;
  RecordGameLeft(WayOutAsked());
  plat::ShowPointer();
  SaveIni();
  SaveScores();
  g_leaving = Leaving::kSaved;
  // The screen opens as its first line reaches the log: a press after that line is a new one.
  Holds holds = HeldAtOpening();
  Debug("Closing Up");
  Debug("");
  Debug("Bye!");
  Debug("");
  Debug("Play again, soon!!");

  // Nobody may be there to press a key after a stop signal (a logout, a closed terminal) or once
  // the display is gone, and a player who asked to quit while a save waited has asked twice already.
  const WayOut why = WayOutAsked();
  if (why != WayOut::kDisplayLost) DrawClosingScreen();
  if (!WaitsForNobody(why) && !PressedWhileReleasing(holds)) {
    // Past the release wait whatever is down counts, what was held at the opening included.
    const Holds none;
    while (!AnythingPressed(none)) plat::Delay(1);
  }

  plat::CloseDisplay();
  EndProcess();
}

void FinishWithoutDisplay() {
  Debug("\tThe display went away: the settings and the scores are saved without drawing");
  // A save under way goes on (it no longer waits for another copy), and the way out it is part of
  // ends the program once it is done.
  if (g_leaving == Leaving::kSaving) return;
  Finish();
}

}  // namespace cv
