// The hiscore panel of the title screen: the table of the best records, the score-history graph,
// the details box, and the same panel over the online table. One routine serves both lists, so
// the pin, the scroll and the shown record below are shared by the two panels.
#pragma once

#include "scores/score_record.h"

namespace cv {

// The local panel: rebuilds HighTable every call, and draws and reads the mouse when shown is 1.
// Returns the table's best score (its low 32 bits), 0 for an empty table.
int Graph(int x, int width, int mode, int level, int flags, int shown);
// The same panel over the online records AltScores; its mode is negative and never sets ThisIsHigh.
int AltGraph(int x, int width, int mode, int level, int flags, int shown);

// The record in the details box of the current frame; cleared at the start of every shown call.
extern ScoreRef drawscore;
// The pinned record: 0 none, p a list position (a graph column), 1000 + k table row k. It names a
// place, not a record; the front end sets it to 0 after every game.
extern int HoldMe;
// The graph's sideways scroll, 0 to 1000 in steps of 8; the front end sets it to 0 after a game.
extern int fscroll;

}  // namespace cv
