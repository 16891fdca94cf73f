// Where the program keeps the files it writes (the log, the settings, the score file,
// screenshots): its own settings folder, or the player's own folder when an install there cannot
// be written. The shipped assets are read from the settings folder either way.
#pragma once

#include <string>

namespace cv {

// Decides, with the settings folder current, where this run writes; the player's folder gets a
// game folder of its own. Called once by start-up, before the log is opened.
void ChooseWrittenFolder();
// Where a file the program writes in the settings folder is written and read back: the name
// itself, for use while the settings folder is current, or the file in the player's folder.
std::string SettingsFilePath(const std::string& name);
// The same for a file of the game folder, for use while the game folder is current.
std::string GameFilePath(const std::string& name);

}  // namespace cv
