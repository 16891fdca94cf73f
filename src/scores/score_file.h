// The local score file "nuscores.dat" in the game folder: the scrambled credential token, then one
// scrambled record line per local record, newest first. Loading also restores the online account
// (RegName, RegPass) and the player name MyName that the name prompt starts from.
#pragma once

#include <cstddef>
#include <string>

namespace cv {

inline constexpr const char* kScoreFileName = "nuscores.dat";
// Lines longer than this are skipped unread: it holds a record with a name of over 30,000
// characters, far beyond anything the name prompt produces, and keeps a hostile file bounded.
inline constexpr size_t kMaxScoreLineLength = 65536;

// The online account's user name and password, empty at start-up.
extern std::string RegName;
extern std::string RegPass;
// The player name: "Player" at start-up, then the newest record's name from the score file;
// the name prompt starts from it and a finished game is recorded under it.
extern std::string MyName;

// Reads "nuscores.dat" from the current folder, with the games of kept saves beside it (see
// engine/kept_saves.h); without either nothing changes. Result 0.
int LoadScores();
// Writes "nuscores.dat" in the current folder through a temporary file, so a failed save keeps
// the old file (a folder that takes no new file gets it rewritten in place); the new file is
// readable by its owner only (mode 0600). Under the save's lock (LockForSave), waited for as long
// as another copy of the game holds it, it first reads the file again: records another copy saved
// meanwhile, and those of kept saves, join Highscores once the file holds them (the kept saves are
// then removed), and an account this run left as it read it is taken from the file. A file that is
// there but cannot be read, or is no plain file, is never replaced, and a wait ended by a quit
// writes nothing: the session's games go into a kept save instead. Result 0.
int SaveScores();
// Forgets what this run read from or wrote to the file, as at start-up.
void ForgetScoreFileSeen();

// LoadScores on any path and line limit.
int ReadScoreFile(const std::string& path, size_t max_line_length);

}  // namespace cv
