// Where the program keeps the files it writes (the log, the settings, the score file,
// screenshots): its own settings folder, or the player's own folder when an install there cannot
// be written. The shipped assets are read from the settings folder either way.
#pragma once

#include <string>

#include "platform/files.h"

namespace cv {

// Decides, with the settings folder current, where this run writes; the player's folder gets a
// game folder of its own. Called once by start-up, before the log is opened.
void ChooseWrittenFolder();
// Where a file the program writes in the settings folder is written and read back: the name
// itself, for use while the settings folder is current, or the file in the player's folder.
std::string SettingsFilePath(const std::string& name);
// The same for a file of the game folder, for use while the game folder is current.
std::string GameFilePath(const std::string& name);

// The one-line comment shown while a save waits for another copy of the game.
inline constexpr const char* kSaveWaitComment = "Waiting for another copy of the game to finish saving";

// Takes the lock beside a file ("<file>.lock") that a save reads again and replaces. It is waited
// for as long as another copy of the game holds it, since a save written without it can lose what
// that copy saves meanwhile; past a second the comment above shows (a frame is drawn while the
// wait lasts, when the display is open), and the log says how long it took once it is had.
plat::FileLock LockForSave(const std::string& path);
// Logs, after a save, where the file went when it was not replaced as usual: nothing for a file
// replaced whole or not saved at all (the caller says so), and the file's place for one its
// folder (or a disk with no room for a new file) made the save rewrite in place.
void LogWhereSaved(const plat::SaveResult& saved, const std::string& path);

}  // namespace cv
