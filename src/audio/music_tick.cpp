// The music generator's per-frame tick: the tonal voices fade a little every frame, and when the
// row clock says a row is due, that row's notes start on the five music voices. At most one row is
// played per call, so a long frame is caught up one row per frame instead of in a burst.
#include "audio/music_generator.h"
#include "audio/sound_effects.h"
#include "engine/settings_file.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace cv {

namespace {

float MusicLevel() { return VolumeShare(Options[OptMusic], Options[OptMaster]); }

// The accompaniment sings at half the music level; halving a float is exact, so this equals the
// product divided by 100 and then by 200.
float VoiceLevel(int voice) {
  const float level = voice == 4 ? MusicLevel() * 0.5f : MusicLevel();
  return level * VXLM_Vol[static_cast<size_t>(voice)];
}

float DecayOf(int voice) {
  const size_t part = static_cast<size_t>(voice - 1);
  return VXLM_Takeaway[2 * part + static_cast<size_t>(VXLM_TakeawayUse[part] != 0 ? 1 : 0)];
}

bool RowDue() {
  if (VXLM_BeatAt < plat::Millisecs()) return true;
  // A due time far ahead means the clock went back (or wrapped): play on rather than wait.
  const int32_t horizon = static_cast<int32_t>(static_cast<uint32_t>(plat::Millisecs()) + 123456u);
  return VXLM_BeatAt > horizon;
}

// The voice's sample for a row value, 0 when there is none.
int SampleFor(int voice, float value) {
  if (voice < 2) {
    const int n = static_cast<int>(value);
    if (n < 1 || n > 8) return 0;
    return VXLM_inst[static_cast<size_t>(n + 10 * voice)];
  }
  if (value == 0.0f) return 0;
  const int use = VXLM_PatternUse[static_cast<size_t>(voice - 1)];
  if (use < 0 || use > 9) return 0;
  return VXLM_inst[static_cast<size_t>(10 * voice + use)];
}

void StartNote(int voice, int sample, float rate) {
  int& slot = Channel[static_cast<size_t>(voice)];
  // The previous note is cut; a finished one's channel is released as well, which is silent.
  if (slot != 0) plat::StopChannel(slot);
  slot = plat::AllocChannel();
  if (slot != 0 && plat::CueSound(sample, slot) == 0) {
    plat::StopChannel(slot);
    slot = 0;
  }
  if (slot == 0) return;
  const float spread = VXLM_StereoSeperation;
  if (voice < 2) {
    plat::SetChannelPan(slot, voice == 0 ? spread : -spread);
    plat::SetChannelVolume(slot, MusicLevel());
    plat::ResumeChannel(slot);
    return;
  }
  VXLM_Vol[static_cast<size_t>(voice)] = 1.0f;
  static constexpr float kPanShare[] = {-0.5f, 0.0f, 0.5f};
  plat::SetChannelPan(slot, spread * kPanShare[voice - 2]);
  plat::SetChannelRate(slot, rate);
  plat::SetChannelVolume(slot, VoiceLevel(voice));
  // A note without a pitch (no chord key for its row) is cued but not heard.
  if (rate > 0.0f) plat::ResumeChannel(slot);
}

}  // namespace

int VXLM_Play() {
  if (VXLM_Playing == 0) return 0;

  for (int voice = 2; voice <= 4; ++voice) {
    const int channel = Channel[static_cast<size_t>(voice)];
    if (channel == 0 || !plat::ChannelPlaying(channel)) continue;
    float& level = VXLM_Vol[static_cast<size_t>(voice)];
    level -= DecayOf(voice);
    if (level < 0.0f) level = 0.0f;
    plat::SetChannelVolume(channel, VoiceLevel(voice));
  }

  if (!RowDue()) return 0;
  VXLM_BeatAt = static_cast<int32_t>(static_cast<uint32_t>(VXLM_BeatAt) +
                                     static_cast<uint32_t>(VXLM_Tempo));
  ++VXLM_RowAt;
  if (VXLM_RowAt >= kPatternRows || VXLM_RowAt < 0) {
    VXLM_RowAt = 0;
    VXLM_NextPattern();
  }

  const int section_pattern = VXLM_PatternAt - 1;
  const int chord_at = VXLM_RowAt / 16 + section_pattern * 4;
  const int keys = static_cast<int>(VXLM_Chord.size());
  const float root = (chord_at >= 0 && chord_at < keys)
                         ? VXLM_NoteVal(VXLM_Chord.substr(static_cast<size_t>(chord_at), 1))
                         : 0.0f;
  const int block = VXLM_RowAt / 8 + section_pattern * 8;
  const int stage = block >= 2 * keys - 1 ? 2 : (chord_at >= keys - 1 ? 1 : 0);

  for (int voice = 0; voice <= 4; ++voice) {
    const size_t v = static_cast<size_t>(voice);
    const bool lead_in = VXLM_Mute[v] == 1 && VXLM_MuteAhead[v] == 0 &&
                         ((stage == 1 && VXLM_MuteAheadGo[v] == 1) ||
                          (stage == 2 && VXLM_MuteAheadGo[v] > 0));
    if (VXLM_Mute[v] != 0 && !lead_in) continue;
    const float value = VXLM_Pattern[v * kPatternStride + static_cast<size_t>(VXLM_RowAt)];
    const int sample = SampleFor(voice, value);
    if (sample == 0) continue;
    StartNote(voice, sample, value * root);
  }
  return 0;
}

}  // namespace cv
