// The music generator's tables. No song is ever started in this game, so loading and ticking
// have nothing to play yet.
#include "audio/music_generator.h"

namespace cv {

std::array<int, 50> VXLM_inst{};
std::array<float, 1300> VXLM_Pattern{};
std::array<int, 5> VXLM_PatternUse{};
std::array<int, 5> VXLM_PatternHave{};
std::array<int, 10> VXLM_PatternTwo{};
std::array<float, 10> VXLM_Takeaway{};
std::array<int, 10> VXLM_TakeawayUse{};
std::array<int, 20> VXLM_Mute{};
std::array<int, 20> VXLM_MuteAhead{};
std::array<int, 20> VXLM_MuteAheadGo{};
std::array<float, 20> VXLM_Vol{};
std::array<std::string, 5000> VXLM_Set;
std::array<int, 5> VXLM_Many{};
std::array<int, 5> VXLM_Stretch{};

void ResetMusicTables() {
  VXLM_inst.fill(0);
  VXLM_Pattern.fill(0);
  VXLM_PatternUse.fill(0);
  VXLM_PatternHave.fill(0);
  VXLM_PatternTwo.fill(0);
  VXLM_Takeaway.fill(0);
  VXLM_TakeawayUse.fill(0);
  VXLM_Mute.fill(0);
  VXLM_MuteAhead.fill(0);
  VXLM_MuteAheadGo.fill(0);
  VXLM_Vol.fill(0);
  VXLM_Set.fill("");
  VXLM_Many.fill(0);
  VXLM_Stretch.fill(0);
}

int VXLM_Load() { return 0; }

int VXLM_Play() { return 0; }

}  // namespace cv
