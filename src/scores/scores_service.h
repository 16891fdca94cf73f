// What the rest of the program calls of the local score subsystem: the score file's load and save
// and the player name (scores/score_file.h) and the badges (scores/badges.h), both included here,
// the subsystem's reset and the default key.
#pragma once

#include "scores/badges.h"
#include "scores/score_file.h"

namespace cv {

// Puts every score table, list and credential of the subsystem back to its start value.
void ResetScoreState();
// Derives the default scrambling key GameUniqueKey from the built-in values.
int GetUniqueKey();

}  // namespace cv
