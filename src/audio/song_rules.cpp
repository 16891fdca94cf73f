// Starting and stopping songs: the song rules file read into the line tables, the kits drawn, and
// the song's own choices drawn from its seed, so that one seed always gives the same song.
#include <string>
#include <string_view>

#include "audio/music_generator.h"
#include "audio/sound_effects.h"
#include "engine/utilities.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace cv {

namespace {

int SectionOfHead(std::string_view trimmed) {
  std::string head;
  for (const char c : Upper(trimmed)) {
    if (c != ']') head += c;
  }
  static constexpr std::string_view kHeads[] = {"[DRUMS", "[CHORDS", "[BASS", "[MELODY",
                                                "[ACCOMPANY"};
  for (int s = 0; s < 5; ++s) {
    if (head == kHeads[s]) return s;
  }
  return -1;
}

// The stretch mode a stretch line names by its ending, or -9 when it names none.
int StretchOfLine(std::string_view trimmed) {
  const std::string line = Upper(trimmed);
  const auto ends = [&line](std::string_view tail) { return line.ends_with(tail); };
  if (ends("RANDOM+")) return 2;
  if (ends("RANDOM")) return 1;
  if (ends("FALSE")) return 0;
  if (ends("DOUBLE")) return -2;
  return -9;
}

void ReadSongRules(plat::TextReader& file) {
  int section = -1;
  do {
    const std::string line = Trim(file.ReadLine());
    if (line.starts_with('[')) {
      const int head = SectionOfHead(line);
      if (head >= 0) section = head;
    } else if (Upper(std::string_view(line).substr(0, 7)) == "STRETCH") {
      const int mode = StretchOfLine(line);
      if (section >= 0 && mode != -9) VXLM_Stretch[static_cast<size_t>(section)] = mode;
    } else if (line.starts_with('"')) {
      if (section < 0) continue;
      int& many = VXLM_Many[static_cast<size_t>(section)];
      if (many >= kMaxSectionLines) continue;
      std::string text;
      for (const char c : line) {
        if (c != '"') text += c;
      }
      ++many;
      VXLM_Set[static_cast<size_t>(1000 * section + many)] = std::move(text);
    }
  } while (!file.Eof());
}

}  // namespace

int VXLM_NewSong(const std::string& name, int seed, int tempo) {
  for (int s = 0; s < 5; ++s) {
    VXLM_Many[static_cast<size_t>(s)] = 0;
    VXLM_Stretch[static_cast<size_t>(s)] = -1;
  }
  // The kits come from the generator as the rest of the program left it, not from the seed.
  int kit_a = 0, kit_b = 0;
  do {
    kit_a = plat::Rand(1, 4);
    kit_b = plat::Rand(1, 4);
  } while (kit_a == kit_b);
  for (int n = 1; n <= 8; ++n) {
    const std::string number = std::to_string(n);
    VXLM_PutSample(n, plat::LoadSound("music/d" + std::to_string(kit_a) + "-" + number + ".wav", 0));
    VXLM_PutSample(10 + n,
                   plat::LoadSound("music/d" + std::to_string(kit_b) + "-" + number + ".wav", 0));
  }

  const std::string path = "music/" + name + ".ini";
  if (plat::KindOf(path) != plat::FileKind::kFile) return 0;
  plat::TextReader file(path);
  if (!file.IsOpen()) return 0;
  ReadSongRules(file);
  file.Close();

  if (seed == -1) seed = plat::Millisecs();
  plat::SeedRnd(static_cast<int32_t>(static_cast<uint32_t>(seed) * 1024u));
  VXLM_SongSeed = seed;
  VXLM_StereoSeperation = 0.3f;
  VXLM_Chord.clear();
  VXLM_SongAt = VXLM_PatternAt = VXLM_RowAt = -1;
  VXLM_Tempo = tempo / 2;
  for (int& ahead : VXLM_MuteAhead) ahead = plat::Rand(0, 1);
  for (int t = 1; t <= 3; ++t) {
    const int have = VXLM_PatternHave[static_cast<size_t>(t)];
    int first = 0, second = 0;
    // With a single sample two different numbers cannot be had: the part sings that one.
    do {
      first = plat::Rand(1, have);
      second = plat::Rand(1, have);
    } while (first == second && have != 1);
    VXLM_PatternTwo[static_cast<size_t>(2 * t)] = first;
    VXLM_PatternTwo[static_cast<size_t>(2 * t + 1)] = second;
  }
  static constexpr float kDecayLo[] = {0.09f, 0.055f, 0.08f};
  static constexpr float kDecayHi[] = {0.14f, 0.08f, 0.11f};
  for (int which = 0; which < 2; ++which) {
    for (int t = 1; t <= 3; ++t) {
      VXLM_Takeaway[static_cast<size_t>(2 * t + which)] =
          plat::RndF(kDecayLo[t - 1], kDecayHi[t - 1]);
    }
  }
  VXLM_NextPattern();
  VXLM_BeatAt = static_cast<int32_t>(static_cast<uint32_t>(plat::Millisecs()) + 250u);
  VXLM_Playing = 1;
  return 0;
}

int VXLM_Pan(float spread) {
  VXLM_StereoSeperation = spread;
  return 0;
}

int VXLM_Stop() {
  VXLM_Playing = 0;
  for (size_t v = 0; v < 20; ++v) {
    // A finished note's channel is released too; stopping it is silent.
    if (Channel[v] != 0) plat::StopChannel(Channel[v]);
    Channel[v] = 0;
  }
  return 0;
}

}  // namespace cv
