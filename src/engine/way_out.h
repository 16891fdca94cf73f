// What the program's one way out, Finish (closing_screen.h), needs to know on its way: what asked
// for it, and the game it leaves behind. Every end of the program asks here, wherever its event
// arrives (the frame service, a save's wait, a signal, the display's loss), and Finish alone acts.
#pragma once

#include <functional>

namespace cv {

// What asked the program to end, weakest first: each asks more of the way out than those before it.
enum class WayOut {
  kNone,
  kQuit,             // Escape on the title, the window's close button, Alt+F4: the closing screen
  kQuitWhileSaving,  // one of those while a save waited for another copy: the player asked while
                     // the program could not yet, so no later save waits and no key is waited for
  kStopSignal,       // a logout, a shutdown, a closed terminal, Ctrl+C: nobody may be there
  kDisplayLost,      // the display went away: nothing can be drawn, and no key can come
};

// Notes a request; the strongest one noted stays.
void AskToQuit(WayOut why);
// The strongest request so far: those noted, a stop signal, the display's loss. Reads no input: a
// close request the platform holds is the frame service's to take (or a save wait's).
WayOut WayOutAsked();
// Forgets the requests noted, as a new run starts with none.
void ForgetWayOutAsked();

// What a request means for the way out. Nobody may be there after a stop signal or the display's
// loss: no key is waited for, not even a release, and a game in play is recorded.
bool NobodyMayBeThere(WayOut why);
// Nor does anything wait on the player once a quit was asked while a save waited (the player has
// asked twice by then): no later save waits for another copy, and the closing screen waits for no
// key.
bool WaitsForNobody(WayOut why);

// Alt+F4, the chord that asks for the way out on every screen: F4 down together with left or right
// Alt (a tap since the last frame counts as down). A screen that opens with the chord held leaves
// out that hold itself.
bool AltF4Down();

// The game the program is in, for the way out to record.
enum class GameLeft {
  kNone,
  kInPlay,  // being played (the pause screen and the options overlay included)
  kEnded,   // over, and waiting at the name prompt for its record
};
// Set by a game's GameRun (engine/game_run.h) as the game goes: where it is, and how its record
// is made.
void SetGameLeft(GameLeft game, std::function<void()> record = {});
// Makes the record of the game left behind, once: a game that has ended on every way out, under
// the name typed so far; a game in play only when nobody is left to go on with it (a stop signal,
// the display's loss), as the pause screen's Quit records it. A close or Alt+F4 during play leaves
// the game unrecorded, as quitting a game in the middle always has.
void RecordGameLeft(WayOut why);

}  // namespace cv
