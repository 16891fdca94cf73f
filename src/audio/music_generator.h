// The seeded music generator: its tables, sample loading and per-frame tick.
#pragma once

#include <array>
#include <string>

namespace cv {

extern std::array<int, 50> VXLM_inst;
extern std::array<float, 1300> VXLM_Pattern;
extern std::array<int, 5> VXLM_PatternUse;
extern std::array<int, 5> VXLM_PatternHave;
extern std::array<int, 10> VXLM_PatternTwo;
extern std::array<float, 10> VXLM_Takeaway;
extern std::array<int, 10> VXLM_TakeawayUse;
extern std::array<int, 20> VXLM_Mute;
extern std::array<int, 20> VXLM_MuteAhead;
extern std::array<int, 20> VXLM_MuteAheadGo;
extern std::array<float, 20> VXLM_Vol;
extern std::array<std::string, 5000> VXLM_Set;
extern std::array<int, 5> VXLM_Many;
extern std::array<int, 5> VXLM_Stretch;

// Creates the fourteen tables with their start contents, in start-up.
void ResetMusicTables();
int VXLM_Load();
int VXLM_Play();

}  // namespace cv
