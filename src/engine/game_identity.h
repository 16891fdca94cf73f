// The identity of the game in use, set from its module by UseGame (engine/game_module.h), and who
// made the engine.
#pragma once

#include <string>

namespace cv {

// The game's number and its two title words.
extern int GameWeek;
extern std::string GameName1;
extern std::string GameName2;
// The window title, "#27 : Kestrow Up", built once by start-up.
extern std::string GameName;

// Who made it: the credit lines name these.
inline const std::string MakerName = "Brosvane";
inline const std::string EngineName = "Corvassa";
inline const std::string ToolName = "Ostrafel";

}  // namespace cv
