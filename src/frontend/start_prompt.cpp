// The keyboard and joystick start prompt. A start input seen by one frame's poll starts the game
// in the next frame; the game runs inside this section, and the title screen's slide-in and
// latches are reset when it returns.
#include <array>
#include <string>

#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/game_module.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "options/options_overlay.h"
#include "platform/audio.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "scores/hiscore_panel.h"

namespace cv {

namespace {

// A player's start inputs besides Enter, in the order they are polled.
constexpr std::array<int, 6> kStartSlots = {SlotButton1, SlotButton2, SlotButton3,
                                            SlotButton4, SlotUp,      SlotDown};

// What the prompt calls an unbound start button, as the options overlay shows unbound controls.
constexpr const char* kUnboundName = "?!";

bool AnyStartInputHeld() {
  bool held = false;
  for (int player = 1; player <= 4; ++player) {
    for (const int slot : kStartSlots) {
      if (PlayKey(slot, player) == 1) {
        held = true;
        break;
      }
    }
    if (!held && plat::KeyDown(plat::kKeyEnter)) held = true;
  }
  return held;
}

}  // namespace

void StartGame(bool move_pointer) {
  PlaySFX(98, 1.5f, 1.0f, 0.0f);
  if (Channel[1] != 0 && plat::ChannelPlaying(Channel[1])) {
    plat::StopChannel(Channel[1]);
    Channel[1] = 0;
  }
  InGame = 1;
  if (move_pointer) plat::MoveVirtualMouse(static_cast<float>(VScrw), static_cast<float>(VScrh));
  GameStart = MMillisecs();
  CurrentGame().play();
  InGame = 0;
  EscapeLock = 1;
  StartLock = 1;
  SlideIn = 0;
  fscroll = 0;
  HoldMe = 0;
}

void StartPrompt() {
  if (MouseInput != 0) return;
  SetCol(255, 255, 255, 1);
  plat::SetFont(Font[7]);
  const int button = KeyV[SlotButton1];
  const std::string name = button == 0 ? kUnboundName : KeyName(button);
  Text((VScrw - PanelWidth) / 2, VScrh / 2 + (800 - 25 * SlideIn),
       "Press Start (" + name + ") To Begin", 1, 1);

  if (StartDown == 1 && StartLock == 0 && optin < -250 && intextedit == 0) StartGame(true);

  StartDown = AnyStartInputHeld() ? 1 : 0;
  if (StartDown == 0) StartLock = 0;
}

}  // namespace cv
