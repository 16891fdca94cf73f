// Sound effects on the ring of channels 20 to 255: each new effect takes the next slot, stopping
// whatever still plays there, so the newest sounds always get a channel.
#include "audio/sound_effects.h"

#include "engine/settings_file.h"
#include "engine/utilities.h"
#include "platform/audio.h"

namespace cv {

std::array<int, 260> Channel{};
std::array<int, 201> sfx{};
int LChan = kRingFirst;

int NextRingSlot() {
  LChan += 1;
  if (LChan > kRingLast) LChan = kRingFirst;
  int& channel = Channel[static_cast<size_t>(LChan)];
  if (channel != 0 && plat::ChannelPlaying(channel)) {
    plat::StopChannel(channel);
    channel = 0;
  }
  if (channel == 0) channel = plat::AllocChannel();
  return LChan;
}

int PlaySFX(int id, float rate, float volume, float pan) {
  if (Options[OptSound] <= 0 || id < 1 || id > 200 || sfx[static_cast<size_t>(id)] == 0) return 0;
  volume = LimitF(volume, 0, 1);
  rate = LimitF(rate, 0.25f, 4);
  pan = LimitF(pan, -1, 1);
  const int slot = NextRingSlot();
  const int channel = plat::CueSound(sfx[static_cast<size_t>(id)], Channel[static_cast<size_t>(slot)]);
  Channel[static_cast<size_t>(slot)] = channel;
  plat::SetChannelVolume(channel,
                         volume * static_cast<float>(Options[OptSound] * Options[OptMaster]) / 10000.0f);
  plat::SetChannelPan(channel, pan);
  plat::SetChannelRate(channel, rate);
  plat::ResumeChannel(channel);
  return 0;
}

}  // namespace cv
