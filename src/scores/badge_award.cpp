// GiveBadge: the badge award of a run, with its comment and its sound on the sound-effect ring.
// Kept apart from the bit helpers because it reaches into the comments, the settings and audio.
#include <cstdint>

#include "audio/sound_effects.h"
#include "engine/comments.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "platform/audio.h"
#include "scores/badges.h"

namespace cv {

namespace {

// The badge sound plays as recorded, centred, at the sound-effect volume.
constexpr float kBadgeVolume = 1.0f;
constexpr float kBadgePan = 0.0f;
constexpr float kBadgeRate = 1.0f;

}  // namespace

int GiveBadge(int badge) {
  if (badge < 1 || badge > GameBadges) return 0;
  Mybadges = SetFlag(Mybadges, badge, 1);

  const size_t slot_of_title = static_cast<size_t>(badge);
  const std::string title = slot_of_title < BadgeT.size() ? BadgeT[slot_of_title] : std::string();
  AddComment(title + " : ", 1);

  // The next ring slot, taken the way every sound effect takes one.
  int& channel = Channel[static_cast<size_t>(NextRingSlot())];
  if (BadgeGet == 0) return 0;

  const int cued = plat::CueSound(BadgeGet, channel);
  if (cued != 0) channel = cued;
  if (channel != 0) {
    plat::SetChannelVolume(channel, VolumeShare(Options[OptSound], Options[OptMaster]) * kBadgeVolume);
    plat::SetChannelPan(channel, kBadgePan);
    plat::SetChannelRate(channel, kBadgeRate);
    plat::ResumeChannel(channel);
  }
  return 0;
}

}  // namespace cv
