// What the rest of the program calls of the local score subsystem.
// (Written by the lead as the contract; the scores engineer implements these in src/scores/.)
#pragma once

#include <string>

namespace cv {

// The player name: "Player" at start-up, then the newest record's name from the score file.
extern std::string MyName;

// Puts every score table, list and credential of the subsystem back to its start value.
void ResetScoreState();
// Derives the default scrambling key GameUniqueKey from the built-in values.
int GetUniqueKey();
// Reads "nuscores.dat" of the current folder when it exists.
int LoadScores();
// Writes "nuscores.dat" into the current folder.
int SaveScores();
int GiveBadge(int badge);

}  // namespace cv
