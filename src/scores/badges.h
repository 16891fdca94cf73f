// Badges and bit flags: a badge set is an int in which 1-based bit k stands for badge k.
// GetFlag and SetFlag read and write one bit; GiveBadge awards a badge to the current run.
#pragma once

#include <array>
#include <string>

namespace cv {

// The badge set of the current run; a game's start clears it and its record keeps it (GameRun,
// engine/game_run.h).
extern int Mybadges;
// The number of badges.
extern int GameBadges;
// Badge titles by badge number; slot 0 is unused and badge 16 has no slot (an empty title).
extern std::array<std::string, 16> BadgeT;

// 1 when bit `bit` (1 to 32) of value is set, else 0; bits outside 1..32 read as 0.
int GetFlag(int value, int bit);
// value with bit `bit` (1 to 30) cleared and then state * 2^(bit-1) added; bits 31 and 32 of
// value are always cleared. A bit outside 1..30 leaves value as it is.
int SetFlag(int value, int bit, int state);

// Sets the badge's bit in Mybadges, posts the comment "<title> : " and plays the badge sound on
// the next slot of the sound-effect ring. A badge outside 1..GameBadges is ignored. Result 0.
int GiveBadge(int badge);

}  // namespace cv
