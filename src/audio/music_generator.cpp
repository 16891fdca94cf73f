// The music generator's tables and globals. Only the generator writes them; start-up creates them
// once, and a song overwrites what it needs as it starts.
#include "audio/music_generator.h"

namespace cv {

std::array<int, 50> VXLM_inst{};
// Laid out voice after voice: row r of voice v sits at v * kPatternStride + r. Voices 0 and 1 hold
// whole drum numbers, voices 2 to 4 pitch ratios.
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

// Still 0 after VXLM_NewSong when the song did not start.
int VXLM_Playing = 0;
int VXLM_SongSeed = 0;
int VXLM_Tempo = 0;
int32_t VXLM_BeatAt = 0;
int VXLM_RowAt = 0;
int VXLM_PatternAt = 0;
int VXLM_SongAt = 0;
std::string VXLM_Chord;
std::string VXLM_DrumloopA, VXLM_DrumloopB;
std::string VXLM_BassBeat, VXLM_MelodyBeat, VXLM_MelodyBeatB;
float VXLM_StereoSeperation = 0.0f;

// Puts every table and global above back to its start-up value, so a song started next takes
// nothing from the one before; a variable added above needs a line here too. VXLM_PatternHave is
// cleared as well, so sample counts must be stored after this call and before VXLM_NewSong.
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
  VXLM_Playing = 0;
  VXLM_SongSeed = 0;
  VXLM_Tempo = 0;
  VXLM_BeatAt = 0;
  VXLM_RowAt = 0;
  VXLM_PatternAt = 0;
  VXLM_SongAt = 0;
  VXLM_Chord.clear();
  VXLM_DrumloopA.clear();
  VXLM_DrumloopB.clear();
  VXLM_BassBeat.clear();
  VXLM_MelodyBeat.clear();
  VXLM_MelodyBeatB.clear();
  VXLM_StereoSeperation = 0.0f;
}

}  // namespace cv
