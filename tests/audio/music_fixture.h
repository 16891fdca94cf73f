// A music generator test bed: a fresh game folder as the current folder, the loopback audio device
// (nothing sounds until mixed, so a started note stays playing for as long as a test needs), a
// manual clock, and the generator's tables and the music channels back at their start values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/music_generator.h"
#include "audio/sound_effects.h"
#include "engine/settings_file.h"
#include "engine/utilities.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/system.h"
#include "platform/wav_file.h"
#include "support/harness.h"

namespace cv::test {

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Init();
    plat::ShutdownAudio();
    ASSERT_TRUE(plat::OpenAudioLoopback(44100));
    plat::UseManualClock(kStart);
    ASSERT_TRUE(plat::ChangeDir(folder_.game()));
    ResetMusicTables();
    Channel.fill(0);
    Options.fill(0);
    Options[OptMaster] = Options[OptMusic] = Options[OptSound] = 50;
  }
  void TearDown() override {
    ResetMusicTables();
    Channel.fill(0);
    plat::UseSystemClock();
    plat::ShutdownAudio();
  }

  // A one-second 220 Hz tone at 8000 frames a second under music/.
  static void WriteSample(const std::string& name) {
    plat::WavSound wav;
    wav.channels = 1;
    wav.bits = 16;
    wav.rate = 8000;
    wav.samples.resize(8000 * 2);
    for (int i = 0; i < 8000; ++i) {
      const int16_t v = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 220 / 8000));
      std::memcpy(&wav.samples[static_cast<size_t>(i) * 2], &v, 2);
    }
    ASSERT_TRUE(plat::WriteWavFile("music/" + name, wav));
  }
  // Every sample file the generator may ask for: four kits, and n samples of each tonal part.
  static void WriteAllSamples(int tonal = 2) {
    for (int kit = 1; kit <= 4; ++kit) {
      for (int piece = 1; piece <= 8; ++piece) {
        WriteSample("d" + std::to_string(kit) + "-" + std::to_string(piece) + ".wav");
      }
    }
    for (int n = 1; n <= tonal; ++n) {
      const std::string nn = "0" + std::to_string(n);
      WriteSample("bass" + nn + ".wav");
      WriteSample("lead" + nn + ".wav");
      WriteSample("accompany" + nn + ".wav");
    }
  }
  static void WriteSong(const std::string& name, const std::string& text) {
    GameFolder::WriteFile("music/" + name + ".ini", text);
  }

  static constexpr int32_t kStart = 100000;
  GameFolder folder_{false};
};

}  // namespace cv::test
