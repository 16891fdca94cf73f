// A sound device that goes away and comes back, on OpenAL Soft's null backend: this program's
// own alcGetIntegerv and alcOpenDevice stand in front of OpenAL's (the executable's definitions
// come first for every caller), so a test can say that the device was disconnected, refuse opens
// as a server that is still away does, and hold an open for as long as it likes.
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/wav_bytes.h"
#include "platform/wav_file.h"

namespace {

std::atomic<bool> g_disconnected{false};
std::atomic<bool> g_refuse_opens{false};
std::atomic<bool> g_hold_opens{false};
std::atomic<int> g_opens{0};
std::atomic<int> g_opens_ended{0};

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values) {
  static const auto real = Real<void (*)(ALCdevice*, ALCenum, ALCsizei, ALCint*)>("alcGetIntegerv");
  if (param == ALC_CONNECTED && g_disconnected && size >= 1 && values != nullptr) {
    *values = ALC_FALSE;
    return;
  }
  real(device, param, size, values);
}

extern "C" ALCdevice* alcOpenDevice(const ALCchar* name) {
  static const auto real = Real<ALCdevice* (*)(const ALCchar*)>("alcOpenDevice");
  ++g_opens;
  while (g_hold_opens) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ALCdevice* device = g_refuse_opens ? nullptr : real(name);
  ++g_opens_ended;
  return device;
}

namespace cv::plat {
namespace {

class AudioDeviceLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownAudio();
    UseManualClock(0);
    g_disconnected = g_refuse_opens = g_hold_opens = false;
    g_opens = 0;
    g_opens_ended = 0;
  }
  void TearDown() override {
    g_hold_opens = g_refuse_opens = g_disconnected = false;
    ShutdownAudio();
    UseSystemClock();
  }
  // The frames of a few seconds later: the first starts an open, and the one after its end takes
  // what it opened. What they logged.
  static std::string FramesUntilTheOpenEnds() {
    const int opens_before = g_opens;
    AdvanceClock(3000);
    std::string said = KeepAudioDevice();
    while (g_opens_ended < opens_before + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread may still be on its way out of the open: the frames until one takes its end.
    for (int frame = 0; frame < 1000 && said.empty(); ++frame) {
      said = KeepAudioDevice();
      if (!said.empty() || g_refuse_opens) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return said;
  }
  std::string WriteTone(const std::string& name) {
    WavSound wav;
    wav.channels = 1;
    wav.bits = 16;
    wav.rate = 44100;
    wav.samples.assign(44100 * 2, 0x40);  // a second of a steady level: long enough to still play
    const std::string path = ::testing::TempDir() + name;
    EXPECT_TRUE(WriteWavFile(path, wav));
    return path;
  }
};

TEST_F(AudioDeviceLossTest, ALostDeviceIsSaidOnceAndOpenedAgainInTheBackgroundWithItsSounds) {
  ASSERT_TRUE(EnableOpenAL());
  ASSERT_TRUE(SetAudioDriver("OpenAL Default"));
  const int sound = LoadSound(WriteTone("before.wav"), 0);
  const int channel = AllocChannel();
  ASSERT_NE(sound, 0);
  ASSERT_NE(channel, 0);
  SetChannelVolume(channel, 0.25f);
  SetChannelPan(channel, -0.5f);
  EXPECT_EQ(KeepAudioDevice(), "");
  const int opens_at_start = g_opens;

  g_disconnected = true;
  g_refuse_opens = true;
  EXPECT_EQ(KeepAudioDevice(),
            "\t\tOpenAL Default lost: the sound device went away; the game goes on without sound and opens it "
            "again when it can");
  g_disconnected = false;
  EXPECT_EQ(CurrentAudioDriver(), "");
  // Said once; and no open is tried before a few seconds have passed, nor by the layer's first use.
  for (int frame = 0; frame < 100; ++frame) {
    AdvanceClock(16);
    EXPECT_EQ(KeepAudioDevice(), "");
  }
  const int while_lost = LoadSound(WriteTone("while_lost.wav"), 0);
  EXPECT_NE(while_lost, 0);
  EXPECT_NE(AllocChannel(), 0);
  EXPECT_EQ(g_opens, opens_at_start);

  // A server still away refuses: nothing said, and the next try comes a few seconds later.
  EXPECT_EQ(FramesUntilTheOpenEnds(), "");
  EXPECT_EQ(CurrentAudioDriver(), "");
  AdvanceClock(1000);
  EXPECT_EQ(KeepAudioDevice(), "");
  EXPECT_EQ(g_opens, opens_at_start + 1);

  // An open that takes its time holds no frame up.
  g_refuse_opens = false;
  g_hold_opens = true;
  AdvanceClock(3000);
  EXPECT_EQ(KeepAudioDevice(), "");
  while (g_opens < opens_at_start + 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(KeepAudioDevice(), "");
  g_hold_opens = false;
  std::string said;
  while (said.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    said = KeepAudioDevice();
  }
  EXPECT_EQ(said, "\t\tOpenAL Default opened again: the game has its sound back");
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
  EXPECT_EQ(KeepAudioDevice(), "");

  // Every sound is on the device again, the one loaded meanwhile too, and the channel kept its
  // settings.
  EXPECT_FLOAT_EQ(ChannelVolume(channel), 0.25f);
  EXPECT_FLOAT_EQ(ChannelPan(channel), -0.5f);
  for (const int loaded : {sound, while_lost}) {
    const int playing = CueSound(loaded, channel);
    ASSERT_EQ(playing, channel);
    ResumeChannel(playing);
    EXPECT_TRUE(ChannelPlaying(playing)) << "sound " << loaded << " has no data on the device opened again";
  }
}

TEST_F(AudioDeviceLossTest, ChoosingADriverWhileTheLostOneIsBeingOpenedEndsThatOpen) {
  ASSERT_TRUE(EnableOpenAL());
  ASSERT_TRUE(SetAudioDriver("OpenAL Default"));
  g_disconnected = true;
  EXPECT_NE(KeepAudioDevice(), "");
  g_disconnected = false;
  g_hold_opens = true;
  AdvanceClock(3000);
  EXPECT_EQ(KeepAudioDevice(), "");
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_hold_opens = false;
  });
  EXPECT_TRUE(SetAudioDriver("OpenAL Default"));
  release.join();
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
  for (int frame = 0; frame < 10; ++frame) {
    AdvanceClock(3000);
    EXPECT_EQ(KeepAudioDevice(), "");
  }
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
}

}  // namespace
}  // namespace cv::plat
