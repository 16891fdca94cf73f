// The requests that end the program and the game it leaves behind, kept for Finish.
#include "engine/way_out.h"

#include <algorithm>
#include <utility>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "platform/system.h"

namespace cv {

namespace {

WayOut g_noted = WayOut::kNone;
GameLeft g_game = GameLeft::kNone;
std::function<void()> g_record;

}  // namespace

// The order of the enumerators is their strength, so a later kQuit cannot lower a kQuitWhileSaving
// already noted.
void AskToQuit(WayOut why) { g_noted = std::max(g_noted, why); }

WayOut WayOutAsked() {
  // The display's loss and the stop signal are asked of the platform at each call, not stored in
  // g_noted, so ForgetWayOutAsked does not clear them.
  if (plat::DisplayLost()) return WayOut::kDisplayLost;
  if (plat::StopSignalled()) return std::max(g_noted, WayOut::kStopSignal);
  return g_noted;
}

void ForgetWayOutAsked() { g_noted = WayOut::kNone; }

bool NobodyMayBeThere(WayOut why) { return why >= WayOut::kStopSignal; }

bool WaitsForNobody(WayOut why) { return why >= WayOut::kQuitWhileSaving; }

bool AltF4Down() { return plat::KeyDown(plat::kKeyF4) && (plat::KeyDown(plat::kKeyLeftAlt) || plat::KeyDown(plat::kKeyRightAlt)); }

void SetGameLeft(GameLeft game, std::function<void()> record) {
  g_game = game;
  g_record = game == GameLeft::kNone ? nullptr : std::move(record);
}

void RecordGameLeft(WayOut why) {
  const bool recorded = g_game == GameLeft::kEnded || (g_game == GameLeft::kInPlay && NobodyMayBeThere(why));
  // The callback is moved out and the state cleared before it runs, so a second call, even one
  // made from inside the record, finds kNone and records nothing.
  std::function<void()> record = std::move(g_record);
  SetGameLeft(GameLeft::kNone);
  if (recorded && record) record();
}

}  // namespace cv
