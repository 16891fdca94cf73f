// The seeded music generator: its tables and globals, sample loading, songs from song rules files,
// the pattern builder and the per-frame tick. Voice v plays on Channel slot v: 0 drum kit A,
// 1 drum kit B, 2 bass, 3 lead, 4 accompaniment.
#pragma once

#include <array>
#include <cstdint>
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

extern int VXLM_Playing;
extern int VXLM_SongSeed;
extern int VXLM_Tempo;
extern int32_t VXLM_BeatAt;
extern int VXLM_RowAt;
extern int VXLM_PatternAt;
extern int VXLM_SongAt;
extern std::string VXLM_Chord;
extern std::string VXLM_DrumloopA, VXLM_DrumloopB;
extern std::string VXLM_BassBeat, VXLM_MelodyBeat, VXLM_MelodyBeatB;
extern float VXLM_StereoSeperation;

// Song rules sections, in the order of their heads.
inline constexpr int kSectionDrums = 0;
inline constexpr int kSectionChords = 1;
inline constexpr int kSectionBass = 2;
inline constexpr int kSectionMelody = 3;
inline constexpr int kSectionAccompany = 4;
// Pattern lines kept per section; later ones are dropped.
inline constexpr int kMaxSectionLines = 998;
// Rows of one pattern, and the stride of each voice's block in VXLM_Pattern.
inline constexpr int kPatternRows = 64;
inline constexpr int kPatternStride = 70;

// Creates the tables and globals with their start contents, in start-up.
void ResetMusicTables();

// Samples: drum kits 1 and 3 into the kit slots, and every tonal sample that exists.
int VXLM_Load();
// Puts a sound into a VXLM_inst slot, freeing the one it replaces.
void VXLM_PutSample(int slot, int sound);
// Starts the song of "music/" + name + ".ini"; seed -1 takes the clock; tempo in ms per two rows.
int VXLM_NewSong(const std::string& name, int seed, int tempo);
int VXLM_Pan(float spread);
int VXLM_Stop();

// The pattern builder: the next 64-row pattern and, when the chord line is used up, a new section.
void VXLM_NextPattern();
std::string VXLM_DrumLoop(int n);
std::string VXLM_Chords(int n);
std::string VXLM_BassRhythm(int n);
std::string VXLM_MelodyTune(int n);
std::string VXLM_AccompanyTune(int n);
// The pitch ratio of a one-character note key; 0 for anything else.
float VXLM_NoteVal(const std::string& key);

// The per-frame tick: envelopes, the row clock and the notes of the due row.
int VXLM_Play();

}  // namespace cv
