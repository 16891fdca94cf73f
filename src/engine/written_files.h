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
// Where the same files lie in the player's own folder (the one an install that cannot be written
// sends them to), whichever folder takes this run's writes; empty when there is no such folder. A
// save that cannot keep what it could not write beside the file keeps it there.
std::string PlayerSettingsFilePath(const std::string& name);
std::string PlayerGameFilePath(const std::string& name);

// Where a save of path takes its lock ("<base>.lock") and keeps what it could not write: beside the
// file the save writes (the final target of the links path is kept as), so that game folders
// linked to one file lock each other; beside path itself where that target is neither a regular
// file nor missing (a device, a FIFO, a folder), so that nothing is ever made beside those.
std::string SaveSideBase(const std::string& path);
// Takes the lock beside a file that a save reads again and replaces. It is waited for as long as
// another copy of the game holds it, since a save written without it can lose what that copy saves
// meanwhile, with the wait's screen shown past a second; a close request, Alt+F4 or a stop signal
// ends the wait (kGivenUp), and the caller keeps what it would have written (kept_saves.h). The
// log says how long the wait took.
plat::FileLock LockForSave(const std::string& path);
// What a read of a file that a save replaces found: only a file read whole may be replaced; one
// that is there but could not be read, or was read only in part, or that is no plain file, is
// never replaced.
struct FileFound {
  enum Kind { kFile, kNothing, kUnreadable, kReadInPart, kNotAFile } kind = kNothing;
  // For kUnreadable the system's reason, for kNotAFile what is there.
  std::string problem;
};
// What the reader found, asked once it has read (a read that fails part-way, or stops at the
// reader's bound, is no file read).
FileFound FoundBy(const plat::TextReader& in);
// Whether a save may put its file where this was found: nothing there, or a file read whole.
bool MayReplace(const FileFound& found);
// Logs that a save leaves the file alone: the file and why it could not be read, or what it is.
void LogLeftAlone(const std::string& path, const FileFound& found);

// Logs, after a save, where the file went when it was not replaced as usual: nothing for a file
// replaced whole or not saved at all, and the file's place for one its folder (or a disk with no
// room for a new file) made the save rewrite in place.
void LogWhereSaved(const plat::SaveResult& saved, const std::string& path);

}  // namespace cv
