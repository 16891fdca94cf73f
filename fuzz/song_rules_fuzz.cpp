// libFuzzer target over the song rules reader and the pattern builder that consumes its lines.
// The first four bytes choose how many tonal samples each part has (as VXLM_Load would find them)
// and the song's seed; the rest is the song rules file. The song is started, played row by row on
// a manual clock through a few patterns and then built on for many more sections. Every pattern
// value must be a drum number or a note's pitch ratio, and a second start with the same seed must
// build exactly the same patterns.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/music_generator.h"
#include "audio/sound_effects.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr int kPlayedPatterns = 3;
constexpr int kBuiltPatterns = 40;
constexpr int kTempo = 240;
// The highest pitch ratio: the top note of the high octave.
constexpr float kHighestNote = 1.888f * 2;

bool ValuesSound(const std::array<float, 1300>& pattern) {
  for (int voice = 0; voice < 5; ++voice) {
    for (int r = 0; r < cv::kPatternRows; ++r) {
      const float v = pattern[static_cast<size_t>(voice * cv::kPatternStride + r)];
      const bool drum = voice < 2 && v >= 0.0f && v <= 9.0f && v == std::floor(v);
      const bool tone = voice >= 2 && std::isfinite(v) && v >= 0.0f && v <= kHighestNote;
      if (!drum && !tone) return false;
    }
  }
  return true;
}

// Folds a pattern into the song's digest, after checking its values.
void TakePattern(uint64_t& digest) {
  if (!ValuesSound(cv::VXLM_Pattern)) __builtin_trap();
  for (const float v : cv::VXLM_Pattern) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    digest = (digest ^ bits) * 0x100000001B3ull;
  }
}

// The digest of every pattern the song builds; 0 when the song did not start.
uint64_t PlaySong(const uint8_t* header) {
  cv::ResetMusicTables();
  cv::Channel.fill(0);
  for (size_t part = 1; part <= 3; ++part) cv::VXLM_PatternHave[part] = header[part - 1] % 9;
  cv::plat::UseManualClock(1000);
  cv::VXLM_NewSong("fuzz", header[3] * 7919, kTempo);
  if (cv::VXLM_Playing == 0) return 0;
  uint64_t digest = 0xCBF29CE484222325ull;
  TakePattern(digest);
  for (int row = 0; row < kPlayedPatterns * cv::kPatternRows; ++row) {
    cv::plat::AdvanceClock(kTempo / 2 + 1);
    cv::VXLM_Play();
    if (cv::VXLM_RowAt == 0) TakePattern(digest);
  }
  for (int n = 0; n < kBuiltPatterns; ++n) {
    cv::VXLM_NextPattern();
    TakePattern(digest);
  }
  return digest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::string& folder = cv::fuzz::ScratchFolder();
  static const bool ready = mkdir((folder + "music").c_str(), 0700) == 0;
  if (!ready) __builtin_trap();
  cv::fuzz::WriteScratchFile(folder + "music/fuzz.ini", data + kHeaderBytes, size - kHeaderBytes);

  bool same = false;
  {
    const cv::fuzz::WorkingFolderGuard guard;
    if (!cv::plat::ChangeDir(folder)) __builtin_trap();
    const uint64_t first = PlaySong(data);
    same = PlaySong(data) == first;
  }
  if (!same) __builtin_trap();
  return 0;
}
