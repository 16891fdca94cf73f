// The game's built-in identity: its number and its two title words.
#pragma once

#include <string>

#include "game_config.h"

namespace cv {

inline constexpr int GameWeek = config::kGameWeek;
inline const std::string GameName1 = "Kestrow";
inline const std::string GameName2 = "Up";
// The window title, "#27 : Kestrow Up", built once by start-up.
extern std::string GameName;

// Who made it: the credit lines name these.
inline const std::string MakerName = "Brosvane";
inline const std::string EngineName = "Corvassa";
inline const std::string ToolName = "Ostrafel";

}  // namespace cv
