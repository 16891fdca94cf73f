// The overlay's audio column at the panel's right: the audio-driver choice, the restart note and
// the three volume sliders, whose values are snapped to silence or full at the ends.
#include <string>

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/settings_file.h"
#include "options/options_overlay.h"
#include "options/options_sections.h"

namespace cv {

namespace {

struct VolumeRow {
  int slot;
  int y;
  const char* label;
};

constexpr VolumeRow kVolumes[] = {
    {OptMaster, 70, "Master Volume"}, {OptSound, 120, "Sounds"}, {OptMusic, 170, "Music"}};

}  // namespace

void AudioColumn() {
  const int x = VScrw - 280;
  OptionButton(OptAudioDriver, x, 20, 24, "AUDIO", "", "", "", "", "");
  SetSize(1);
  SetCol(255, 180, 180, 1);
  Text(x, optin + 50, "Changes require a Restart", 0, 0);
  for (const VolumeRow& row : kVolumes) {
    int& volume = Options[static_cast<size_t>(row.slot)];
    volume = OptionSlider(volume, x, optin + row.y, row.label);
    // The ends are sticky, so a drag reaches silence and full volume easily.
    if (volume < 6) volume = 0;
    if (volume > 94) volume = 100;
  }
}

}  // namespace cv
