// A sound device that goes away and comes back, on OpenAL Soft's null backend: this program's
// own alcGetIntegerv, alcOpenDevice and alcGetString stand in front of OpenAL's (the executable's
// definitions come first for every caller), so a test can say that the device was disconnected,
// refuse opens as a server that is still away does (all of them, or those of one device), hold an
// open for as long as it likes, and leave a device out of OpenAL's list as a server does once the
// output is gone.
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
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
// A device of this name neither opens nor is listed while g_unplugged is set.
constexpr const char* kHeadset = "No Output";
std::atomic<bool> g_unplugged{false};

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
  const bool unplugged = g_unplugged && name != nullptr && std::strcmp(name, kHeadset) == 0;
  ALCdevice* device = g_refuse_opens || unplugged ? nullptr : real(name);
  ++g_opens_ended;
  return device;
}

extern "C" const ALCchar* alcGetString(ALCdevice* device, ALCenum param) {
  static const auto real = Real<const ALCchar* (*)(ALCdevice*, ALCenum)>("alcGetString");
  const ALCchar* list = real(device, param);
  if (device != nullptr || (param != ALC_ALL_DEVICES_SPECIFIER && param != ALC_DEVICE_SPECIFIER) ||
      !g_unplugged || list == nullptr) {
    return list;
  }
  // The list without the unplugged device: names, each ended by NUL, and an empty one last.
  static std::mutex mutex;
  static std::string without;
  const std::lock_guard lock(mutex);
  without.clear();
  for (const ALCchar* p = list; *p != '\0'; p += std::strlen(p) + 1) {
    if (std::strcmp(p, kHeadset) != 0) without.append(p).push_back('\0');
  }
  without.push_back('\0');
  return without.c_str();
}

namespace cv::plat {
namespace {

class AudioDeviceLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownAudio();
    UseManualClock(0);
    g_disconnected = g_refuse_opens = g_hold_opens = g_unplugged = false;
    g_opens = 0;
    g_opens_ended = 0;
    char pattern[] = "/tmp/audio_device_loss_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // What an open of the device takes in this run, for the waits' bound below: the slowest of a
    // few, for the machine is shared and its load comes and goes.
    for (int open = 0; open < 5; ++open) {
      ASSERT_TRUE(EnableOpenAL());
      ASSERT_TRUE(OpenTimed("OpenAL Default"));
      ShutdownAudio();
    }
    g_opens = 0;
    g_opens_ended = 0;
    ASSERT_TRUE(EnableOpenAL());
  }
  void TearDown() override {
    g_hold_opens = g_refuse_opens = g_disconnected = g_unplugged = false;
    ShutdownAudio();
    UseSystemClock();
    std::filesystem::remove_all(dir_);
  }

  // Chooses the driver and times its open when it opens: the background opens that the waits
  // below wait for are the same work, so their bound comes from it, with room for a machine that
  // others load.
  bool OpenTimed(const std::string& driver) {
    const auto start = std::chrono::steady_clock::now();
    const bool opened = SetAudioDriver(driver);
    if (opened) open_time_ = std::max(open_time_, std::chrono::steady_clock::now() - start);
    return opened;
  }
  std::chrono::steady_clock::duration Bound() const { return 1000 * std::max(open_time_, kClockStep); }

  // Waits, polling with frames of 1 ms of real time, until done() holds; false once the bound is
  // spent, with what did not come and how long was waited.
  ::testing::AssertionResult Until(const std::function<bool()>& done, const std::string& what) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > Bound()) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        return ::testing::AssertionFailure()
               << what << " did not come within " << duration_cast<milliseconds>(Bound()).count()
               << " ms (1000 times this run's slowest open of the device, "
               << duration_cast<std::chrono::microseconds>(open_time_).count() << " us); opens started "
               << g_opens << ", ended " << g_opens_ended << ", open driver \"" << CurrentAudioDriver() << "\"";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
  }
  // The frames until one says something, or the bound is spent: what it said.
  std::string FramesUntilSaid(const std::string& what) {
    std::string said;
    EXPECT_TRUE(Until([&] { return !(said = KeepAudioDevice()).empty(); }, what));
    return said;
  }
  // The frames of a few seconds later: the first starts a look for the device, and those after it
  // until one takes what the look found. What they logged.
  std::string NextLook() {
    AdvanceClock(3000);
    std::string said = KeepAudioDevice();
    if (!said.empty()) return said;
    EXPECT_TRUE(Until([&] { return !(said = KeepAudioDevice()).empty() || !AudioDeviceLookUnderWay(); },
                      "the end of the look for the device a few seconds later"));
    return said;
  }
  std::string WriteTone(const std::string& name) {
    WavSound wav;
    wav.channels = 1;
    wav.bits = 16;
    wav.rate = 44100;
    wav.samples.assign(44100 * 2, 0x40);  // a second of a steady level: long enough to still play
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteWavFile(path, wav));
    return path;
  }
  // Every loaded sound plays on the device open now.
  static void ExpectSoundsPlay(int channel, std::initializer_list<int> sounds) {
    for (const int loaded : sounds) {
      const int playing = CueSound(loaded, channel);
      ASSERT_EQ(playing, channel);
      ResumeChannel(playing);
      EXPECT_TRUE(ChannelPlaying(playing)) << "sound " << loaded << " has no data on " << CurrentAudioDriver();
    }
  }

  static constexpr std::chrono::steady_clock::duration kClockStep = std::chrono::microseconds(1);
  std::string dir_;
  std::chrono::steady_clock::duration open_time_{};
};

TEST_F(AudioDeviceLossTest, ALostDeviceIsSaidOnceAndOpenedAgainInTheBackgroundWithItsSounds) {
  ASSERT_TRUE(OpenTimed("OpenAL Default"));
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
  EXPECT_EQ(NextLook(), "");
  EXPECT_EQ(CurrentAudioDriver(), "");
  AdvanceClock(1000);
  EXPECT_EQ(KeepAudioDevice(), "");
  EXPECT_EQ(g_opens, opens_at_start + 1);

  // An open that takes its time holds no frame up.
  g_refuse_opens = false;
  g_hold_opens = true;
  AdvanceClock(3000);
  EXPECT_EQ(KeepAudioDevice(), "");
  ASSERT_TRUE(Until([&] { return g_opens >= opens_at_start + 2; }, "the open a few seconds later"));
  for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(KeepAudioDevice(), "");
  g_hold_opens = false;
  EXPECT_EQ(FramesUntilSaid("the device opened again"), "\t\tOpenAL Default opened again: the game has its sound back");
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
  EXPECT_EQ(KeepAudioDevice(), "");

  // Every sound is on the device again, the one loaded meanwhile too, and the channel kept its
  // settings.
  EXPECT_FLOAT_EQ(ChannelVolume(channel), 0.25f);
  EXPECT_FLOAT_EQ(ChannelPan(channel), -0.5f);
  ExpectSoundsPlay(channel, {sound, while_lost});
}

TEST_F(AudioDeviceLossTest, AFirstOpenThatFailsIsTriedAgainAsALostDeviceIs) {
  // A sound server not up yet at the start: silent, said as before.
  g_refuse_opens = true;
  EXPECT_FALSE(OpenTimed("OpenAL Default"));
  EXPECT_EQ(AudioDeviceFailure(),
            "OpenAL Default not opened: no sound device could be opened; the game goes on without sound");
  const int sound = LoadSound(WriteTone("silent.wav"), 0);
  const int channel = AllocChannel();
  ASSERT_NE(sound, 0);
  ASSERT_NE(channel, 0);
  const int opens_at_start = g_opens;
  EXPECT_EQ(NextLook(), "");
  EXPECT_EQ(g_opens, opens_at_start + 1) << "a few seconds on, the device is tried again";

  g_refuse_opens = false;
  EXPECT_EQ(NextLook(), "\t\tOpenAL Default opened: the game has its sound");
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
  EXPECT_EQ(AudioDeviceFailure(), "");
  ExpectSoundsPlay(channel, {sound});
  for (int frame = 0; frame < 10; ++frame) {
    AdvanceClock(3000);
    EXPECT_EQ(KeepAudioDevice(), "");
  }
  EXPECT_EQ(g_opens, opens_at_start + 2) << "an open default device is not opened again";

  // Nothing chosen and nothing opened at the first use: the same.
  ShutdownAudio();
  g_refuse_opens = true;
  const int later = LoadSound(WriteTone("first_use.wav"), 0);
  ASSERT_NE(later, 0);
  EXPECT_EQ(CurrentAudioDriver(), "");
  g_refuse_opens = false;
  EXPECT_EQ(NextLook(), "\t\tOpenAL Default opened: the game has its sound");
  ExpectSoundsPlay(CueSound(later), {later});
}

// The chosen output goes and returns, seen as a disconnect (its stream ended) or only as its
// leaving the list (its stream moved to another output by the server): either way the default
// device plays meanwhile, and the chosen one takes over again once it is back.
TEST_F(AudioDeviceLossTest, ALostChosenDeviceFallsBackToTheDefaultAndComesBackWhenItReturns) {
  const std::string chosen = std::string("OpenAL ") + kHeadset;
  for (const bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect ? "disconnected" : "left out of the list");
    ShutdownAudio();
    ASSERT_TRUE(EnableOpenAL());
    ASSERT_TRUE(OpenTimed(chosen));
    const int sound = LoadSound(WriteTone("chosen.wav"), 0);
    const int channel = AllocChannel();
    ASSERT_NE(sound, 0);
    SetChannelVolume(channel, 0.5f);

    g_unplugged = true;
    std::string said;
    if (disconnect) {
      g_disconnected = true;
      said = KeepAudioDevice();
      g_disconnected = false;
    } else {
      said = NextLook();
    }
    EXPECT_EQ(said, "\t\t" + chosen +
                        " lost: the sound device went away; the game goes on without sound and opens it again when "
                        "it can");
    // At once, not a few seconds later: the default device in its place.
    EXPECT_EQ(FramesUntilSaid("the default device in place of the chosen one"),
              "\t\tOpenAL Default opened in place of " + chosen + ": the game plays through it until " + chosen +
                  " is back");
    EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
    EXPECT_FLOAT_EQ(ChannelVolume(channel), 0.5f);
    ExpectSoundsPlay(channel, {sound});
    // While the chosen device stays away, the default one plays on.
    EXPECT_EQ(NextLook(), "");
    EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");

    g_unplugged = false;
    EXPECT_EQ(NextLook(), "\t\t" + chosen + " opened again: the game has its sound back");
    EXPECT_EQ(CurrentAudioDriver(), chosen);
    ExpectSoundsPlay(channel, {sound});
    EXPECT_EQ(NextLook(), "") << "a chosen device that is there stays";
    EXPECT_EQ(CurrentAudioDriver(), chosen);
  }
}

TEST_F(AudioDeviceLossTest, ChoosingADriverWhileTheLostOneIsBeingOpenedEndsThatOpen) {
  ASSERT_TRUE(OpenTimed("OpenAL Default"));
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
