// The pattern builder: sections and 64-row patterns made from the song rules lines. Every choice
// follows a reseed from the song's seed and its position, so a song can be replayed exactly.
#include <string>
#include <string_view>

#include "audio/music_generator.h"
#include "platform/random.h"

namespace cv {

namespace {

// Wraps in 32 bits as the seed arithmetic must, without signed overflow.
int32_t SeedFor(int n) {
  // The position enters as a plain sum: song seed 5, pattern 1, song position 0 and n 13 give 5 *
  // 1024 + 1 + 0 + 13 = 5134.
  const uint32_t seed = static_cast<uint32_t>(VXLM_SongSeed) * 1024u +
                        static_cast<uint32_t>(VXLM_PatternAt) + static_cast<uint32_t>(VXLM_SongAt) +
                        static_cast<uint32_t>(n);
  return static_cast<int32_t>(seed);
}

// Each key gains a blank row after it: "q2" becomes "q 2 ", and a second pass gives "q   2   ",
// one key per four rows.
std::string Spread(const std::string& line) {
  std::string out;
  out.reserve(line.size() * 2);
  for (const char c : line) {
    out += c;
    out += ' ';
  }
  return out;
}

std::string PickLine(int section, int n, bool stretch) {
  plat::SeedRnd(SeedFor(n));
  // Draws are thrown away as well as reseeding: song position 2 with n 13 drops 21. Changing this
  // count changes every song.
  for (int64_t skip = int64_t{VXLM_SongAt} * 4 + n; skip > 0; --skip) plat::Rand(0, 1000);
  // Lines are numbered from 1 within a section's block of 1000, so the second bass line is entry
  // 2002.
  const int k = plat::Rand(1, VXLM_Many[static_cast<size_t>(section)]);
  std::string line = VXLM_Set[static_cast<size_t>(1000 * section + k)];
  if (!stretch) return line;
  const int f = plat::Rand(0, 2);
  const int mode = VXLM_Stretch[static_cast<size_t>(section)];
  // Mode 0 never spreads, -1 always spreads once and -2 twice. Mode 1 spreads once when f is 1 or
  // 2; mode 2 spreads once for 1 and twice for 2.
  if ((mode > 0 && f > 0) || mode < 0) line = Spread(line);
  if ((mode == 2 && f == 2) || mode == -2) line = Spread(line);
  return line;
}

float DrumValue(const std::string& line, size_t at) {
  // An empty line leaves its voice silent for the section.
  if (line.empty()) return 0.0f;
  const char c = line[at % line.size()];
  return (c >= '0' && c <= '9') ? static_cast<float>(c - '0') : 0.0f;
}

float ToneValue(const std::string& line, size_t at) {
  if (line.empty()) return 0.0f;
  const char c = line[at % line.size()];
  return c == ' ' ? 0.0f : VXLM_NoteVal(std::string(1, c));
}

void StartSection() {
  for (int t = 1; t <= 3; ++t) {
    const size_t part = static_cast<size_t>(t);
    // Part t owns entries 2t and 2t + 1, so the bass picks from entries 2 and 3.
    VXLM_PatternUse[part] = VXLM_PatternTwo[2 * part + static_cast<size_t>(plat::Rand(0, 1))];
    VXLM_TakeawayUse[part] = plat::Rand(0, 1);
  }
  // Must precede the line picks below, because their seeds include the pattern number.
  VXLM_PatternAt = 1;
  // This reseeds the generator, so the mute draws below continue from the state it leaves; moving
  // it would change them.
  VXLM_Chord = VXLM_Chords(13);
  for (size_t p = 0; p < 20; ++p) {
    // Mutes are drawn one section early, so the tick can let a returning voice enter before the
    // section ends.
    VXLM_Mute[p] = VXLM_MuteAhead[p];
    VXLM_MuteAhead[p] = plat::Rand(0, 1);
    VXLM_MuteAheadGo[p] = plat::Rand(1, 2);
  }
  // At least one kit, and one of bass and lead, play in every section.
  if (VXLM_Mute[0] == 1 && VXLM_Mute[1] == 1) VXLM_Mute[static_cast<size_t>(plat::Rand(0, 1))] = 0;
  if (VXLM_Mute[2] == 1 && VXLM_Mute[3] == 1) VXLM_Mute[static_cast<size_t>(plat::Rand(2, 3))] = 0;
  VXLM_DrumloopA = VXLM_DrumLoop(3);
  VXLM_DrumloopB = VXLM_DrumLoop(7);
  VXLM_BassBeat = VXLM_BassRhythm(13);
  VXLM_MelodyBeat = VXLM_MelodyTune(19);
  VXLM_MelodyBeatB = VXLM_AccompanyTune(29);
}

}  // namespace

std::string VXLM_DrumLoop(int n) { return PickLine(kSectionDrums, n, true); }
// Never spread: each chord key already covers 16 rows, and a blank would give a root of 0.
std::string VXLM_Chords(int n) { return PickLine(kSectionChords, n, false); }
std::string VXLM_BassRhythm(int n) { return PickLine(kSectionBass, n, true); }
std::string VXLM_MelodyTune(int n) { return PickLine(kSectionMelody, n, true); }
std::string VXLM_AccompanyTune(int n) { return PickLine(kSectionAccompany, n, true); }

void VXLM_NextPattern() {
  plat::SeedRnd(SeedFor(0));
  ++VXLM_SongAt;
  ++VXLM_PatternAt;
  const int chord_keys = static_cast<int>(VXLM_Chord.size());
  // A pattern uses four chord keys, so 10 keys last two patterns and the last two go unused.
  if (VXLM_PatternAt > chord_keys / 4 || chord_keys == 0) StartSection();

  // Tonal lines run on through the section while drum lines restart with each pattern.
  const size_t section_row = static_cast<size_t>(VXLM_PatternAt - 1) * kPatternRows;
  for (size_t r = 0; r < kPatternRows; ++r) {
    VXLM_Pattern[r] = DrumValue(VXLM_DrumloopA, r);
    VXLM_Pattern[kPatternStride + r] = DrumValue(VXLM_DrumloopB, r);
    VXLM_Pattern[2 * kPatternStride + r] = ToneValue(VXLM_BassBeat, section_row + r);
    VXLM_Pattern[3 * kPatternStride + r] = ToneValue(VXLM_MelodyBeat, section_row + r);
    VXLM_Pattern[4 * kPatternStride + r] = ToneValue(VXLM_MelodyBeatB, section_row + r);
  }
}

float VXLM_NoteVal(const std::string& key) {
  if (key.size() != 1) return 0.0f;
  // Semitones 0 to 11 of the middle octave; the low octave is half, the high octave twice these.
  static constexpr float kMiddle[12] = {1.0f,   1.059f, 1.122f, 1.189f, 1.26f,  1.335f,
                                        1.414f, 1.498f, 1.587f, 1.682f, 1.782f, 1.888f};
  // A key's position is its semitone: "c" is at 4, giving 1.26 / 2 = 0.63.
  static constexpr std::string_view kLow = "zsxdcvgbhnjm";
  static constexpr std::string_view kMid = "q2w3er5t6y7u";
  static constexpr std::string_view kHigh = "i9o0p[=]";
  char c = key[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (const size_t at = kLow.find(c); at != std::string_view::npos) return kMiddle[at] / 2;
  if (const size_t at = kMid.find(c); at != std::string_view::npos) return kMiddle[at];
  if (const size_t at = kHigh.find(c); at != std::string_view::npos) return kMiddle[at] * 2;
  return 0.0f;
}

}  // namespace cv
