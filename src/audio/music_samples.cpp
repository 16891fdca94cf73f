// Loading the music samples from "music/" in the game folder: the drum kits without a test (a
// missing file leaves its slot empty), the tonal samples only when their files exist, so a part
// knows the highest sample number it may pick. A sample that is there but cannot be read is logged.
#include <string>

#include "audio/music_generator.h"
#include "engine/load_report.h"
#include "engine/utilities.h"
#include "platform/audio.h"
#include "platform/files.h"

namespace cv {

namespace {

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void VXLM_PutSample(int slot, int sound) {
  int& held = VXLM_inst[static_cast<size_t>(slot)];
  // The old sample plays on to its end where a note still sounds, and is released after.
  plat::FreeSound(held);
  held = sound;
}

int VXLM_Load() {
  static constexpr const char* kTonalNames[] = {"bass", "lead", "accompany"};
  // The samples load with no step line of their own: a failure's line says where the file is.
  const std::string folder = GameFolderName();
  for (int n = 1; n <= 8; ++n) {
    const std::string number = std::to_string(n);
    VXLM_PutSample(n, LoadSoundReported("music/d1-" + number + ".wav", 0, folder));
    VXLM_PutSample(10 + n, LoadSoundReported("music/d3-" + number + ".wav", 0, folder));
    for (int t = 1; t <= 3; ++t) {
      const std::string path = std::string("music/") + kTonalNames[t - 1] + TwoDigits(n) + ".wav";
      if (plat::KindOf(path) != plat::FileKind::kFile) continue;
      VXLM_PatternHave[static_cast<size_t>(t)] = n;
      VXLM_PutSample(10 * (t + 1) + n, LoadSoundReported(path, 0, folder));
    }
  }
  return 0;
}

}  // namespace cv
