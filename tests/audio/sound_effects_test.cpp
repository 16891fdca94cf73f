// Sound effects on the ring of channels: which slot each takes, the volumes, the clamps, cutting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "audio/sound_effects.h"
#include "engine/settings_file.h"
#include "platform/audio.h"
#include "platform/system.h"
#include "support/harness.h"

namespace cv {
namespace {

// Only sfx[2] holds a sound; the other entries stay 0, which stands for an effect without a file.
class SoundEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init();
    Channel.fill(0);
    sfx.fill(0);
    // LChan names the slot used last, not the next free one, so the first effect of a test lands
    // on slot 21.
    LChan = kRingFirst;
    MusicChannel = 0;
    Options.fill(0);
    Options[OptMaster] = Options[OptSound] = Options[OptMusic] = 50;
    const char* assets = std::getenv("KU_ASSET_DIR");
    ASSERT_NE(assets, nullptr);
    sound_ = plat::LoadSound(std::string(assets) + "/Common/badgeget.wav", 0);
    ASSERT_NE(sound_, 0);
    sfx[2] = sound_;
  }
  int sound_ = 0;
};

// The ring covers slots 20 to 255. After the first call, 234 more reach 20 + 235 = 255, and the
// next one wraps to 20.
TEST_F(SoundEffectsTest, RingSlotsInTurn) {
  PlaySFX(2);
  EXPECT_EQ(LChan, 21);
  EXPECT_NE(Channel[21], 0);
  for (int i = 2; i <= 235; ++i) PlaySFX(2);
  EXPECT_EQ(LChan, 255);
  PlaySFX(2);
  EXPECT_EQ(LChan, 20);
  PlaySFX(2);
  EXPECT_EQ(LChan, 21);
}

// An unmoved LChan shows that a call returned before taking a slot. The two volumes differ here: a
// sound volume of 0 skips the effect, while a master volume of 0 still uses up a slot and plays it
// silently.
TEST_F(SoundEffectsTest, NothingPlaysWithoutVolumeOrSound) {
  Options[OptSound] = 0;
  PlaySFX(2);
  EXPECT_EQ(LChan, 20);
  Options[OptSound] = 50;
  PlaySFX(3);    // no file was loaded for 3
  PlaySFX(0);
  PlaySFX(201);  // outside the table
  PlaySFX(-4);
  EXPECT_EQ(LChan, 20);
  Options[OptMaster] = 0;
  PlaySFX(2);
  EXPECT_EQ(LChan, 21);
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[21]), 0.0f);
}

TEST_F(SoundEffectsTest, VolumesAndClamps) {
  Options[OptMaster] = 100;
  // Volume is held to 0 to 1, rate to 0.25 to 4 and pan to -1 to 1. With sound at 50 and master at
  // 100 the full level is 50 * 100 / 10000 = 0.5.
  struct Case {
    float rate, volume, pan;
    float channel_rate, channel_volume, channel_pan;
  } cases[] = {{1, 1, 0, 1, 0.5f, 0}, {1, 3, 0, 1, 0.5f, 0}, {1, -1, 0, 1, 0, 0},
               {0.1f, 1, 2, 0.25f, 0.5f, 1}, {9, 1, -5, 4, 0.5f, -1}};
  for (const Case& c : cases) {
    PlaySFX(2, c.rate, c.volume, c.pan);
    // PlaySFX leaves LChan on the slot it has just filled, which is how the test finds the
    // channel.
    const int channel = Channel[static_cast<size_t>(LChan)];
    EXPECT_FLOAT_EQ(plat::ChannelVolume(channel), c.channel_volume);
    EXPECT_FLOAT_EQ(plat::ChannelRate(channel), c.channel_rate);
    EXPECT_FLOAT_EQ(plat::ChannelPan(channel), c.channel_pan);
  }
  Options[OptMaster] = 50;
  PlaySFX(2);
  EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[static_cast<size_t>(LChan)]), 0.25f);
}

// A settings file can hold volumes far beyond 100: the product of two of them must not wrap (a
// wrapped product silenced everything), it only saturates the channel at full volume.
TEST_F(SoundEffectsTest, VolumesFromAnySettingsFileNeverWrap) {
  struct Case {
    int volume, master;
    // The share is volume * master / 10000 without an upper limit: 65536 * 65536 is 2 to the 32nd,
    // which gives 429496.7296. Only the channel's volume stops at 1.
    float share;
  } cases[] = {{50, 50, 0.25f}, {1, 1, 0.0001f}, {65536, 65536, 429496.7296f},
               {INT32_MAX, INT32_MAX, 4.611686e14f}, {INT32_MAX, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + " x " + std::to_string(c.master));
    EXPECT_FLOAT_EQ(VolumeShare(c.volume, c.master), c.share);
    Options[OptSound] = Options[OptMusic] = c.volume;
    Options[OptMaster] = c.master;
    PlaySFX(2);
    EXPECT_FLOAT_EQ(plat::ChannelVolume(Channel[static_cast<size_t>(LChan)]), std::min(c.share, 1.0f));
    PlayMusic(sound_);
    EXPECT_FLOAT_EQ(plat::ChannelVolume(MusicChannel), std::min(c.share, 1.0f));
  }
}

TEST_F(SoundEffectsTest, AStillSoundingEffectIsCutForTheNewOne) {
  PlaySFX(2);
  const int first = Channel[21];
  ASSERT_TRUE(plat::ChannelPlaying(first));  // the jingle lasts 0.6 s
  // Turning the ring back makes the next effect take slot 21 again while the first still sounds;
  // otherwise it would take a full round of 236 effects.
  LChan = kRingFirst;
  PlaySFX(2);
  EXPECT_NE(Channel[21], first);
  EXPECT_FALSE(plat::ChannelPlaying(first));
  EXPECT_TRUE(plat::ChannelPlaying(Channel[21]));
}

TEST_F(SoundEffectsTest, MusicChannelIsReplaced) {
  PlayMusic(sound_);
  const int first = MusicChannel;
  EXPECT_NE(first, 0);
  PlayMusic(sound_);
  EXPECT_NE(MusicChannel, first);
  EXPECT_FLOAT_EQ(plat::ChannelVolume(first), 0.0f);  // stopped and released
  // With the music volume at 0 the call returns early and leaves the current music channel in
  // place, instead of stopping it.
  Options[OptMusic] = 0;
  const int second = MusicChannel;
  PlayMusic(sound_);
  EXPECT_EQ(MusicChannel, second);
}

}  // namespace
}  // namespace cv
