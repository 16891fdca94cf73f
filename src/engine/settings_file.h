// The settings table Options, the settings file "Setup.ini", and the audio driver choice.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace cv {

// Slots of Options.
inline constexpr int OptFullscreen = 1;
inline constexpr int OptWidescreen = 2;
inline constexpr int OptGfxEngine = 3;
inline constexpr int OptResolution = 4;
inline constexpr int OptWidth = 5;
inline constexpr int OptHeight = 6;
inline constexpr int OptESS = 7;
inline constexpr int OptMaster = 11;
inline constexpr int OptSound = 12;
inline constexpr int OptMusic = 13;
inline constexpr int OptAudioDriver = 14;

extern std::array<int, 100> Options;
// The audio layer's driver names, taken once at start-up.
extern std::vector<std::string> AuxDrivers;

inline constexpr const char* kSettingsFileName = "Setup.ini";

// Reads "Setup.ini" from the current folder into Options and KeyV, then the changes of kept saves
// beside it (still this run's to save). 1 when a line of the file named a driver.
int LoadIni();
// Chooses OptAudioDriver when the file named none, as the settings a start took from the file.
void ChooseAudioDriver(int driver_line_seen);
// ChooseAudioDriver, then sets that driver.
void PickAudioDriver(int driver_line_seen);
// Writes the whole settings file into the settings folder (the parent of the game folder). Under the
// save's lock (LockForSave), waited for as long as another copy holds it, it reads the file again
// and writes the settings this run changed since it last read or wrote the file over what the file
// and the kept saves beside it hold now, so that another copy of the game saving meanwhile keeps
// its changes. A file that cannot be read or is no plain file is never replaced, and a wait ended
// by a quit writes nothing: this run's changes go into a kept save instead. Options and KeyV stay
// as they are.
int SaveIni();
// Forgets what this run read from or wrote to the file, as before start-up reads it: a save then
// writes the tables as they are.
void ForgetSettingsFileSeen();
// The lines SaveIni writes from Options and KeyV, or from the tables given, in order. A driver the
// file named that this run does not list is written by that name (unlisted_driver), so a start
// without the player's sound device never writes over the player's choice.
std::vector<std::string> SettingsFileLines();
std::vector<std::string> SettingsFileLines(const std::array<int, 100>& options, const std::array<int, 101>& keys,
                                           const std::string& unlisted_driver = "");

}  // namespace cv
