// Sound effects on the ring of channels 20 to 255: each new effect takes the next slot, stopping
// whatever still plays there, so the newest sounds always get a channel.
#include "audio/sound_effects.h"

#include <cstdint>

#include "engine/settings_file.h"
#include "engine/utilities.h"
#include "platform/audio.h"

namespace cv {

std::array<int, 260> Channel{};
std::array<int, 201> sfx{};
int LChan = kRingFirst;
int MusicChannel = 0;

float VolumeShare(int volume, int master) {
  const int64_t product = static_cast<int64_t>(volume) * master;
  return static_cast<float>(product) / 100.0f / 100.0f;
}

int NextRingSlot() {
  LChan += 1;
  if (LChan > kRingLast || LChan < kRingFirst) LChan = kRingFirst;
  int& channel = Channel[static_cast<size_t>(LChan)];
  if (channel != 0 && plat::ChannelPlaying(channel)) {
    plat::StopChannel(channel);
    channel = 0;
  }
  if (channel == 0) channel = plat::AllocChannel();
  return LChan;
}

int PlaySFX(int id, float rate, float volume, float pan) {
  if (Options[OptSound] <= 0) return 0;
  if (id < 0 || id > 200 || sfx[static_cast<size_t>(id)] == 0) return 0;
  const int channel = Channel[static_cast<size_t>(NextRingSlot())];
  if (channel == 0) return 0;  // the layer had no channel: the effect is dropped, the ring moved on
  plat::CueSound(sfx[static_cast<size_t>(id)], channel);
  const float share = VolumeShare(Options[OptSound], Options[OptMaster]);
  plat::SetChannelVolume(channel, share * LimitF(volume, 0, 1));
  plat::SetChannelPan(channel, LimitF(pan, -1, 1));
  plat::SetChannelRate(channel, LimitF(rate, 0.25f, 4));
  plat::ResumeChannel(channel);
  return 0;
}

int PlayMusic(int sound) {
  if (Options[OptMusic] <= 0) return 0;
  if (MusicChannel != 0) {
    plat::StopChannel(MusicChannel);
    MusicChannel = 0;
  }
  MusicChannel = plat::AllocChannel();
  if (MusicChannel == 0) return 0;
  plat::CueSound(sound, MusicChannel);
  plat::SetChannelVolume(MusicChannel, VolumeShare(Options[OptMusic], Options[OptMaster]));
  plat::ResumeChannel(MusicChannel);
  return 0;
}

}  // namespace cv
