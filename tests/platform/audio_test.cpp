// Tests of the audio layer against the real OpenAL Soft: drivers on the null backend, WAV files,
// and what channels make heard, rendered through the loopback device and measured.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "engine/utilities.h"
#include "platform/wav_file.h"
#include "platform/wav_bytes.h"

namespace cv::plat {
namespace {

// Checks sound loading, playback and device choice by driving the layer through its public calls
// and measuring what comes out. The usual path writes samples into a WAV file in the test's own
// folder, loads it to an integer sound handle, cues that on a paused channel, resumes the channel
// and renders frames whose loudness is compared. The layer's state is shared by the whole process,
// so the fixture shuts it down around each test. Rendering needs an open loopback device, and each
// render moves playback on by its frames, so the order and size of renders decide what is still
// sounding. Two tests run this same binary again as a child, because OpenAL takes its environment
// settings once per process.
constexpr int kRate = 44100;

// The length is cut down to whole samples: 0.2 s gives 8820 and 0.005 s gives 220 (from 220.5). An
// amplitude of 0.5 peaks near 16383, and the first sample is 0.
std::vector<int16_t> Sine(double seconds, double hz, double amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(amplitude * 32767 * std::sin(2 * M_PI * hz * i / kRate));
  }
  return out;
}

// Loudness of each side as an RMS value, so never negative.
struct Level {
  double left = 0, right = 0;
  // A plain sum, good for ratios between renders; it is 0 only when both sides are silent, which
  // the tests of exact silence rely on.
  double Total() const { return left + right; }
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leaves the test with no driver chosen and OpenAL not enabled, which the driver tests expect
    // as their starting point.
    ShutdownAudio();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/audio_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ShutdownAudio();
    std::filesystem::remove_all(dir_);
  }

  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty vector's data() may be null, so the write is skipped; the file is still created
    // with length zero, as the "empty" malformed case needs.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  // The vector holds single 16-bit samples, interleaved when channels is 2, so a stereo sound
  // needs two entries for each frame.
  std::string WriteSound(const std::string& name, const std::vector<int16_t>& frames,
                         int channels = 1) {
    WavSound wav;
    wav.channels = channels;
    wav.bits = 16;
    wav.rate = kRate;
    // Two bytes for each 16-bit sample; the copy below then fills the buffer exactly.
    wav.samples.resize(frames.size() * 2);
    std::memcpy(wav.samples.data(), frames.data(), wav.samples.size());
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteWavFile(path, wav));
    return path;
  }

  // One second of a 440 Hz tone at half scale.
  int LoadTone(double seconds = 1.0, int flags = 0) {
    // Each call rewrites the same tone.wav, so tests holding several tones tell them apart by
    // handle, not by file.
    return LoadSound(WriteSound("tone.wav", Sine(seconds, 440, 0.5)), flags);
  }

  // RMS of each side over the next frames of the mix.
  static Level Render(int frames) {
    // The mix is interleaved left and right, so frame i sits at 2*i and 2*i+1. Playback advances
    // by the frames asked for, which must be more than 0 because the sums are divided by them.
    std::vector<float> mix(static_cast<size_t>(frames) * 2);
    // ASSERT macros need a function returning void, so a failed render is recorded here and the
    // level is still computed.
    EXPECT_TRUE(RenderAudioLoopback(mix.data(), frames));
    Level level;
    for (int i = 0; i < frames; ++i) {
      level.left += mix[2 * i] * mix[2 * i];
      level.right += mix[2 * i + 1] * mix[2 * i + 1];
    }
    level.left = std::sqrt(level.left / frames);
    level.right = std::sqrt(level.right / frames);
    return level;
  }

  // A resumed channel, rendered past OpenAL's start-up ramp, then measured.
  static Level Heard(int channel) {
    // Uses up 2048 + 4096 = 6144 frames, about 0.14 s, so the sound must last longer than that for
    // a full measurement. A 0.2 s tone has 8820 frames and leaves 2676 to play.
    ResumeChannel(channel);
    Render(2048);
    return Render(4096);
  }

  // Held without a trailing slash; the helpers add one before the file name.
  std::string dir_;
};

// ---------------------------------------------------------------------------------------------
// Drivers

TEST_F(AudioTest, DriversAreNamedFromOpenAlDevicesAndNeedOpenAlEnabled) {
  const std::vector<std::string> drivers = AudioDrivers();
  // Fatal, because the next checks index the first two entries.
  ASSERT_GE(drivers.size(), 2u);
  EXPECT_EQ(drivers[0], "OpenAL Default");
  // The tests run on the null backend, whose one device is "No Output".
  EXPECT_EQ(drivers[1], "OpenAL No Output");
  for (const std::string& name : drivers) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("OpenAL", 0), 0u) << name;
    EXPECT_TRUE(AudioDriverExists(name)) << name;
  }
  // Names are matched whole and by case: neither the bare prefix nor a lower-case spelling is a
  // driver.
  EXPECT_FALSE(AudioDriverExists("OpenAL"));
  EXPECT_FALSE(AudioDriverExists("openal default"));

  // Listing and looking up drivers worked above without EnableOpenAL; choosing one does not.
  EXPECT_FALSE(SetAudioDriver("OpenAL No Output")) << "OpenAL not enabled yet";
  EXPECT_EQ(CurrentAudioDriver(), "");
  ASSERT_TRUE(EnableOpenAL());
  EXPECT_TRUE(SetAudioDriver("OpenAL No Output"));
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL No Output");
  // A refused name leaves the driver already open in place, as the next check shows.
  EXPECT_FALSE(SetAudioDriver("DirectSound"));
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL No Output");

  ShutdownAudio();
  EXPECT_FALSE(SetAudioDriver("OpenAL Default")) << "shutdown disables OpenAL again";
}

TEST_F(AudioTest, ADriverStartedInTheBackgroundIsOpenAtTheNextCall) {
  StartAudioDriver("OpenAL No Output");
  EXPECT_EQ(CurrentAudioDriver(), "") << "OpenAL not enabled yet";
  EnableOpenAL();
  // OpenAL is enabled by now, so only the unknown name can keep this start from opening anything.
  StartAudioDriver("DirectSound");
  EXPECT_EQ(CurrentAudioDriver(), "");

  StartAudioDriver("OpenAL No Output");
  // The first call after the start is a sound load: it must find the device, not open another.
  const int sound = LoadTone();
  ASSERT_NE(sound, 0);
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL No Output");
  const int channel = CueSound(sound);
  ResumeChannel(channel);
  EXPECT_TRUE(ChannelPlaying(channel));

  // Started again while a start may still be running: the layer ends on the last choice.
  StartAudioDriver("OpenAL Default");
  StartAudioDriver("OpenAL No Output");
  // Asking for the current driver straight after two starts must give the second one, whatever the
  // first start was doing.
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL No Output");
  EXPECT_EQ(CueSound(sound), 0) << "the restart released the old device's sounds";
}

TEST_F(AudioTest, FirstUseWithoutADriverOpensTheDefaultDevice) {
  EXPECT_EQ(CurrentAudioDriver(), "");
  // EnableOpenAL is not called in this test: the first load opens the default device by itself,
  // although choosing a driver by name would be refused.
  const int sound = LoadTone();
  ASSERT_NE(sound, 0);
  EXPECT_EQ(CurrentAudioDriver(), "OpenAL Default");
  // The null backend plays in real time: a cued sound is not playing until resumed.
  const int channel = CueSound(sound);
  ASSERT_NE(channel, 0);
  EXPECT_FALSE(ChannelPlaying(channel));
  ResumeChannel(channel);
  EXPECT_TRUE(ChannelPlaying(channel));
}

TEST_F(AudioTest, ChoosingAnotherDriverReleasesTheOldDevicesHandles) {
  EnableOpenAL();
  ASSERT_TRUE(SetAudioDriver("OpenAL Default"));
  const int sound = LoadTone(0.2);
  const int channel = AllocChannel();
  ASSERT_NE(sound, 0);
  ASSERT_NE(channel, 0);
  EXPECT_TRUE(SetAudioDriver("OpenAL Default")) << "the same driver again changes nothing";
  // The old sound and channel still work together, which shows that choosing the current driver
  // again kept its handles.
  EXPECT_EQ(CueSound(sound, channel), channel);

  ASSERT_TRUE(SetAudioDriver("OpenAL No Output"));
  // Channel 0 asks for a new channel, so only the old sound can make this fail. The next line
  // turns it round, with a fresh sound on the old channel.
  EXPECT_EQ(CueSound(sound, 0), 0);
  EXPECT_EQ(CueSound(LoadTone(0.2), channel), 0);
  const int fresh = AllocChannel();
  EXPECT_GT(fresh, channel) << "handle numbers are never given twice";
}

// OpenAL fixes its backend at its first call in a process, so the machine without a sound card is
// a child process of this test whose OpenAL has only ALSA, and an ALSA without any configuration,
// which lists its default device but opens nothing (as on a machine with no card).
TEST_F(AudioTest, ADeviceThatDoesNotOpenIsReportedAsSuch) {
  // The variable marks the child: the same test body runs in both processes and takes this branch
  // only where the variable is set.
  constexpr const char* kChild = "KU_AUDIO_NO_DEVICE_CHILD";
  if (std::getenv(kChild) != nullptr) {
    ASSERT_TRUE(EnableOpenAL());
    ASSERT_TRUE(AudioDriverExists("OpenAL ALSA Default"));
    EXPECT_FALSE(SetAudioDriver("OpenAL ALSA Default"));
    EXPECT_EQ(AudioDeviceFailure(),
              "OpenAL ALSA Default not opened: this sound device could not be opened; the default "
              "device is tried instead");
    // The first sound tries the default device, which does not open either: the game goes on silent.
    EXPECT_NE(LoadTone(0.1), 0);
    EXPECT_EQ(CurrentAudioDriver(), "");
    const std::string silent =
        "OpenAL Default not opened: no sound device could be opened; the game goes on without sound";
    EXPECT_EQ(AudioDeviceFailure(), silent);
    // Asking for the default by name fails with the same text as the automatic attempt did.
    EXPECT_FALSE(SetAudioDriver("OpenAL Default"));
    EXPECT_EQ(AudioDeviceFailure(), silent);
    // Ends the child here; going on would start another child from within it.
    return;
  }
  // Resolved in this process, because inside the shell command /proc/self/exe would no longer name
  // the test program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string output = dir_ + "/child.txt";
  // The assignments stand before the program in the shell command, so they reach the child alone
  // and leave this process's environment unchanged. The filter keeps the child to this one test.
  const std::string command = std::string(kChild) +
                              "=1 ALSOFT_DRIVERS=alsa ALSOFT_CONF=/dev/null ALSA_CONFIG_PATH=/dev/null " + self +
                              " --gtest_filter=AudioTest.ADeviceThatDoesNotOpenIsReportedAsSuch > " + output + " 2>&1";
  // system returns a wait status, not an exit code, so the macros below must first check that the
  // shell exited normally.
  const int status = std::system(command.c_str());
  std::string said;
  if (std::FILE* f = std::fopen(output.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) said.append(buffer, n);
    std::fclose(f);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  // An exit status of 0 is not enough: a filter that matches nothing also exits with 0. If the
  // test is renamed without its name in the filter, this line catches it.
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
}

// OpenAL reads its configuration once a process, at its first device open: each case is a child
// process of this test with a home of its own, whose OpenAL logs (ALSOFT_LOGLEVEL 3) every file it
// reads and every value it finds there.
TEST_F(AudioTest, StreamsAreMadeMovableUnlessThePlayersOwnConfigurationSays) {
  constexpr const char* kChild = "KU_AUDIO_CONFIG_CHILD";
  // The parent passes the expected ALSOFT_CONF as the value. It is empty in most cases, but a
  // variable set to nothing still gives a non-null pointer, so the child branch is taken.
  if (const char* own = std::getenv(kChild)) {
    // Listing the drivers is the child's only audio call, and it is enough to make OpenAL read its
    // configuration and write the log the parent studies.
    AudioDrivers();
    const char* conf = std::getenv("ALSOFT_CONF");
    // The layer may not leave its own setting behind in ALSOFT_CONF. An unset variable and an
    // empty one count as the same here.
    EXPECT_EQ(std::string(conf != nullptr ? conf : ""), own) << "the environment is left as it was";
    return;
  }
  struct Case {
    const char* what;
    const char* file;  // in the home, or named by ALSOFT_CONF for "own.conf"
    const char* text;
    // True where nothing the player wrote settles the matter, so the game's own configuration must
    // be read.
    bool movable_by_the_game;
  };
  // The player's word counts only as a non-empty allow-moves inside [pulse], whether it says true
  // or false. In the fifth case the key comes after [general] has begun, so it belongs to another
  // section. The last case has no such key at all, yet a file named by ALSOFT_CONF keeps the
  // game's setting out.
  const Case cases[] = {
      {"no file of the player's", nullptr, nullptr, true},
      {"another section's allow-moves", ".alsoftrc", "[alsa]\nallow-moves = false\n", true},
      {"a line commented out", ".alsoftrc", "[pulse]\n#allow-moves = false\n", true},
      {"an empty value, the library's default", ".alsoftrc", "[pulse]\nallow-moves =\n", true},
      {"after the section ended", ".alsoftrc", "[pulse]\nspawn-server = false\n[general]\nallow-moves = false\n", true},
      {"the player's false", ".alsoftrc", "[pulse]\nallow-moves = false\n", false},
      {"in other case, quoted, with comments", ".config/alsoft.conf",
       "[PULSE] # mine\r\n  Allow-Moves = \"no\" # fixed\r\n", false},
      {"the player's true", ".config/alsoft.conf", "[pulse]\nallow-moves=true\n", false},
      {"a file of the player's named by ALSOFT_CONF", "own.conf", "[general]\nchannels = stereo\n", false},
  };
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A numbered home for each case, so a file written for one case cannot be found by the next.
    const std::string home = dir_ + "/home" + std::to_string(index++);
    std::filesystem::create_directories(home + "/.config");
    // Stays empty; XDG_CONFIG_DIRS points here, so that the machine's own folders in that list are
    // not searched.
    std::filesystem::create_directories(home + "/xdg");
    std::string own;
    if (c.file != nullptr) {
      const std::string path = home + "/" + c.file;
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(c.text, f);
      std::fclose(f);
      // Only this file is handed over by variable; the others must be found through HOME.
      if (std::string(c.file) == "own.conf") own = path;
    }
    const std::string log = home + "/openal.txt";
    // XDG_CONFIG_HOME is removed because a tester's own value would take the place of the .config
    // folder under this home. The quotes matter when own is empty: both variables are then set to
    // nothing.
    const std::string command = "env -u XDG_CONFIG_HOME " + std::string(kChild) + "='" + own + "' HOME=" + home +
                                " XDG_CONFIG_DIRS=" + home + "/xdg ALSOFT_CONF='" + own +
                                "' ALSOFT_LOGLEVEL=3 ALSOFT_LOGFILE=" + log + " ALSOFT_DRIVERS=null " + self +
                                " --gtest_filter=AudioTest.StreamsAreMadeMovableUnlessThePlayersOwnConfigurationSays > " +
                                home + "/child.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    // Which file gave which value: a system file that gives one has its say as the player's would.
    std::string file;
    // Overwritten by each value found, so after the loop it holds the last one logged.
    std::string last_value;
    bool game_file_read = false;
    bool system_says = false;
    std::FILE* f = std::fopen(log.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "OpenAL wrote no log";
    for (char line[1024]; std::fgets(line, sizeof line, f) != nullptr;) {
      const std::string text = line;
      if (const size_t at = text.find("Loading config "); at != std::string::npos) {
        // 15 is the length of "Loading config "; the name runs from there up to the three dots. It
        // is remembered because the values logged after it came from that file.
        file = text.substr(at + 15, text.find("...") - at - 15);
        // The game's configuration reaches OpenAL as an open descriptor, so its name starts with
        // /proc/self/fd/, unlike the files in the home.
        game_file_read = game_file_read || file.rfind("/proc/self/fd/", 0) == 0;
      }
      if (const size_t at = text.find("found 'pulse/allow-moves' = '"); at != std::string::npos) {
        // 29 is the length of the text searched for, up to and including the opening quote. The
        // value ends at the line's last quote, so allow-moves = 'true' gives true.
        last_value = text.substr(at + 29, text.rfind('\'') - at - 29);
        // A non-empty value from a file outside both the home and /proc belongs to the machine
        // running the test, and it changes what is expected below.
        if (!last_value.empty() && file.rfind(home, 0) != 0 && file.rfind("/proc/", 0) != 0) system_says = true;
      }
    }
    std::fclose(f);
    const bool expected = c.movable_by_the_game && !system_says;
    EXPECT_EQ(game_file_read, expected);
    // Where the game's file should stay out, only its absence is checked; the value is then the
    // player's or the system's affair.
    if (expected) {
      EXPECT_EQ(last_value, "true");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// WAV files

TEST_F(AudioTest, WellFormedWavVariantsParse) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int channels, bits, rate;
    size_t frames;
  };
  // Frames are whole blocks of channels times bytes per sample. For 16-bit stereo that is 4 bytes,
  // so 40 bytes give 10 frames, and 10 bytes give 2 with 2 bytes left over. Chunks of odd size are
  // followed by a pad byte: the LIST chunk declares 3 bytes and 4 are written.
  std::vector<Case> cases = {
      {"mono 8-bit", WavBytes().Header().Fmt(1, 1, 8000, 8).Data(100, 100).bytes, 1, 8, 8000, 100},
      {"stereo 16-bit at 22050", WavBytes().Header().Fmt(1, 2, 22050, 16).Data(40, 40).bytes, 2,
       16, 22050, 10},
      {"extended fmt chunk, list chunk first",
       WavBytes().Header().Tag("LIST").U32(3).Raw(4).Fmt(1, 1, 44100, 16, -1, 18).Data(8, 8).bytes,
       1, 16, 44100, 4},
      {"partial last frame is dropped",
       WavBytes().Header().Fmt(1, 2, 44100, 16).Data(10, 10).Raw(1).bytes, 2, 16, 44100, 2},
      {"data before fmt, odd data chunk padded",
       WavBytes().Header().Data(3, 3).Raw(1).Fmt(1, 1, 11025, 8).bytes, 1, 8, 11025, 3},
      {"odd last chunk without its pad byte", WavBytes().Header().Fmt(1, 1, 8000, 8).Data(5, 5).bytes,
       1, 8, 8000, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound wav;
    ASSERT_TRUE(ParseWav(c.bytes, &wav));
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.bits, c.bits);
    EXPECT_EQ(wav.rate, c.rate);
    EXPECT_EQ(wav.Frames(), c.frames);
    // The samples keep whole frames only: the partial case holds 2 * 4 = 8 of its 10 bytes.
    EXPECT_EQ(wav.samples.size(), c.frames * wav.FrameBytes());
  }
  EXPECT_NE(LoadSound(WriteFile("ok.wav", cases[0].bytes), 0), 0);
}

TEST_F(AudioTest, MalformedWavFilesAreRejected) {
  // Cut to 30 bytes in the last case. The RIFF header takes 12 and the chunk header 8, so the
  // 16-byte format body runs from 20 to 36 and is broken off inside.
  const std::vector<uint8_t> good = WavBytes().Header().Fmt(1, 1, 44100, 16).Data(8, 8).bytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The huge sizes guard the step to the next chunk: 0xFFFFFFFF rounded up to an even size in 32
  // bits would wrap to 0. Where a frame is missing the counts are just short: 3 bytes where stereo
  // 16-bit needs 4, and 1 byte where mono needs 2.
  std::vector<Case> cases = {
      {"empty", {}},
      {"header only", WavBytes().Header().bytes},
      {"not RIFF", WavBytes().Tag("RIFX").U32(0).Tag("WAVE").Fmt(1, 1, 8000, 8).Data(4, 4).bytes},
      {"not WAVE", WavBytes().Tag("RIFF").U32(0).Tag("AVI ").Fmt(1, 1, 8000, 8).Data(4, 4).bytes},
      {"no fmt", WavBytes().Header().Data(8, 8).bytes},
      {"no data", WavBytes().Header().Fmt(1, 1, 8000, 8).bytes},
      {"fmt too short", WavBytes().Header().Tag("fmt ").U32(14).U16(1).U16(1).U32(8000).U32(8000)
                            .U16(1).Data(4, 4).bytes},
      {"64-bit float samples", WavBytes().Header().Fmt(3, 1, 8000, 64).Data(16, 16).bytes},
      {"compressed (ADPCM)", WavBytes().Header().Fmt(2, 1, 8000, 4, 256).Data(256, 256).bytes},
      {"extensible format without its extension", WavBytes().Header().Fmt(0xFFFE, 1, 8000, 16, -1, 40).Data(8, 8).bytes},
      {"12-bit", WavBytes().Header().Fmt(1, 1, 8000, 12, 2).Data(6, 6).bytes},
      {"three channels", WavBytes().Header().Fmt(1, 3, 8000, 16).Data(12, 12).bytes},
      {"no channels", WavBytes().Header().Fmt(1, 0, 8000, 16, 2).Data(4, 4).bytes},
      {"rate 0", WavBytes().Header().Fmt(1, 1, 0, 16).Data(4, 4).bytes},
      {"absurd rate", WavBytes().Header().Fmt(1, 1, 0x7FFFFFFF, 8).Data(4, 4).bytes},
      {"block size that does not fit", WavBytes().Header().Fmt(1, 2, 8000, 16, 2).Data(8, 8).bytes},
      {"zero block size", WavBytes().Header().Fmt(1, 1, 8000, 16, 0).Data(8, 8).bytes},
      {"data past the end without a whole frame", WavBytes().Header().Fmt(1, 1, 8000, 16).Data(1000, 1).bytes},
      {"huge chunk size", WavBytes().Header().Tag("LIST").U32(0xFFFFFFFF).Raw(8).bytes},
      {"huge fmt size", WavBytes().Header().Tag("fmt ").U32(0xFFFFFFF0).Raw(16).bytes},
      {"no whole frame", WavBytes().Header().Fmt(1, 2, 8000, 16).Data(3, 3).bytes},
      {"cut short inside the format", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound wav;
    // A marker that none of the files uses as its rate, so that a write before the rejection would
    // show.
    wav.rate = 123;
    EXPECT_FALSE(ParseWav(c.bytes, &wav));
    EXPECT_EQ(wav.rate, 123) << "a rejected file leaves the output untouched";
    // The same bytes through the file path: a rejected file gives handle 0, the value that means
    // no sound.
    EXPECT_EQ(LoadSound(WriteFile("bad.wav", c.bytes), 0), 0);
  }
  EXPECT_EQ(LoadSound(dir_ + "/missing.wav", 0), 0);
  EXPECT_EQ(LoadSound(dir_, 0), 0) << "a folder is no sound";
}

TEST_F(AudioTest, WrittenWavFilesReadBackUnchanged) {
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    WavSound wav;
    wav.channels = 2;
    wav.bits = bits;
    wav.rate = 32000;
    // Three frames, so 6 bytes at 8 bits and 12 at 16. The bytes wrap at 256 (i = 7 gives 259,
    // stored as 3) but stay distinct, so a swapped or lost byte would be noticed.
    for (int i = 0; i < 3 * wav.FrameBytes(); ++i) wav.samples.push_back(static_cast<uint8_t>(i * 37));
    const std::string path = dir_ + "/out.wav";
    ASSERT_TRUE(WriteWavFile(path, wav));
    // A completed write leaves no temporary file beside the target.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    WavSound back;
    ASSERT_TRUE(ReadWavFile(path, &back));
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.bits, bits);
    EXPECT_EQ(back.rate, 32000);
    EXPECT_EQ(back.samples, wav.samples);
  }
  // The format fields are all valid, so the lack of samples is the one reason to refuse it.
  WavSound empty;
  empty.channels = 1;
  empty.bits = 16;
  empty.rate = kRate;
  EXPECT_FALSE(WriteWavFile(dir_ + "/empty.wav", empty));
  EXPECT_FALSE(WriteWavFile(dir_ + "/no/such/folder.wav", WavSound{}));
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(AudioTest, HandlesAreNeverReusedAndUnknownOnesDoNothing) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  const int a = LoadTone();
  const int b = LoadTone();
  ASSERT_GT(a, 0);
  EXPECT_GT(b, a);
  FreeSound(a);
  // The freed handle is not given out again; numbering goes on above b.
  EXPECT_GT(LoadTone(), b);
  EXPECT_EQ(CueSound(a), 0) << "a freed sound is unknown";

  const int c1 = AllocChannel();
  // Without a channel argument a new channel is made, numbered in the same sequence as those from
  // AllocChannel.
  const int c2 = CueSound(b);
  ASSERT_GT(c1, 0);
  EXPECT_GT(c2, c1);
  // Stopping gives up the handle itself, unlike a sound reaching its end, after which the channel
  // can be cued again.
  StopChannel(c1);
  EXPECT_EQ(CueSound(b, c1), 0) << "a stopped channel is released";
  EXPECT_GT(AllocChannel(), c2);

  for (int unknown : {0, -1, 999999}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(CueSound(unknown), 0);
    // Channel 0 would be a valid request for a new channel, so an unknown number takes its place.
    EXPECT_EQ(CueSound(b, unknown == 0 ? 999999 : unknown), 0);
    ResumeChannel(unknown);
    SetChannelVolume(unknown, 1);
    SetChannelPan(unknown, 1);
    SetChannelRate(unknown, 1);
    EXPECT_FALSE(ChannelPlaying(unknown));
    StopChannel(unknown);
    FreeSound(unknown);
  }
  // Exactly zero: c2 was cued but never resumed, and none of the calls on unknown handles may have
  // started it.
  EXPECT_EQ(Render(2048).Total(), 0.0);
}

TEST_F(AudioTest, WithoutADeviceEveryCallStillAnswersSilently) {
  // A loopback request that fails leaves the layer with no device at all.
  ASSERT_FALSE(OpenAudioLoopback(0));
  // Unlike a first use with nothing chosen, this load does not open the default device, as the
  // empty driver name below shows.
  const int sound = LoadTone(0.2);
  ASSERT_NE(sound, 0);
  EXPECT_EQ(CurrentAudioDriver(), "");
  const int channel = CueSound(sound);
  ASSERT_NE(channel, 0);
  SetChannelVolume(channel, 0.5f);
  SetChannelPan(channel, -1);
  SetChannelRate(channel, 2);
  ResumeChannel(channel);
  // Without a device no channel counts as playing, even one just resumed, so a caller waiting for
  // a sound to end does not wait for ever.
  EXPECT_FALSE(ChannelPlaying(channel));
  EXPECT_EQ(CueSound(sound, channel), channel);
  FreeSound(sound);
  StopChannel(channel);
  EXPECT_EQ(CueSound(sound, channel), 0);
  // Two stereo frames, filled with a value that shows whether the failed render wrote to the
  // buffer.
  float mix[4] = {7, 7, 7, 7};
  EXPECT_FALSE(RenderAudioLoopback(mix, 2));
  EXPECT_EQ(mix[0], 7);
}

// ---------------------------------------------------------------------------------------------
// What channels make heard

TEST_F(AudioTest, CuedSoundIsSilentUntilResumedAndStoppedOneFallsSilent) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  const int channel = CueSound(LoadTone());
  ASSERT_NE(channel, 0);
  EXPECT_EQ(Render(4096).Total(), 0.0);
  EXPECT_FALSE(ChannelPlaying(channel));

  const Level heard = Heard(channel);
  EXPECT_GT(heard.left, 0.1);
  EXPECT_NEAR(heard.left, heard.right, 0.01 * heard.left) << "pan 0 is centred";
  EXPECT_TRUE(ChannelPlaying(channel));

  StopChannel(channel);
  EXPECT_FALSE(ChannelPlaying(channel));
  // Throws away about 23 ms, so that any tail of the stopped sound is past before exact silence is
  // asked for.
  Render(1024);
  EXPECT_EQ(Render(4096).Total(), 0.0);
}

TEST_F(AudioTest, VolumeIsHeardAndClampedToZeroToOne) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  const int sound = LoadTone();
  // Measures on a fresh channel each time, then stops it and renders its tail away, so that no
  // level adds to the next.
  auto level_at = [&](float volume) {
    const int channel = CueSound(sound);
    SetChannelVolume(channel, volume);
    const double level = Heard(channel).Total();
    StopChannel(channel);
    Render(1024);
    return level;
  };
  // The other levels are taken as ratios to this one, which keeps the mixer's overall gain out of
  // the test. The check that follows also guards the divisions.
  const double full = level_at(1.0f);
  ASSERT_GT(full, 0.1);
  EXPECT_NEAR(level_at(0.5f) / full, 0.5, 0.01);
  EXPECT_NEAR(level_at(0.25f) / full, 0.25, 0.01);
  EXPECT_NEAR(level_at(3.0f) / full, 1.0, 0.01) << "above 1 is clamped";
  EXPECT_EQ(level_at(-1.0f), 0.0);
  // NaN compares false with everything and could slip through a clamp made of comparisons; it has
  // to come out as silence.
  EXPECT_EQ(level_at(std::numeric_limits<float>::quiet_NaN()), 0.0);
}

TEST_F(AudioTest, PanMovesMonoAndStereoSoundsBetweenTheSides) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  std::vector<int16_t> stereo;
  // Each mono sample is written twice, giving both sides the same signal, so any difference
  // between them comes from the pan.
  for (int16_t s : Sine(1.0, 440, 0.5)) stereo.insert(stereo.end(), {s, s});
  const int sounds[] = {LoadTone(), LoadSound(WriteSound("stereo.wav", stereo, 2), 0)};
  for (int sound : sounds) {
    SCOPED_TRACE(sound == sounds[0] ? "mono" : "stereo");
    ASSERT_NE(sound, 0);
    std::vector<Level> levels;
    // The order is fixed: the checks below pick the levels by index, with 5 and 6 being the
    // out-of-range pans.
    for (float pan : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, -5.0f, 5.0f}) {
      const int channel = CueSound(sound);
      SetChannelPan(channel, pan);
      levels.push_back(Heard(channel));
      StopChannel(channel);
      Render(1024);
    }
    const Level& hard_left = levels[0];
    const Level& half_left = levels[1];
    const Level& centre = levels[2];
    const Level& half_right = levels[3];
    const Level& hard_right = levels[4];
    EXPECT_LT(hard_left.right, 0.02 * hard_left.left);
    EXPECT_LT(hard_right.left, 0.02 * hard_right.right);
    // Together with the check on the quieter side, this holds a half-left pan to a left level
    // between 2 and 10 times the right one.
    EXPECT_GT(half_left.left, 2 * half_left.right);
    EXPECT_GT(half_right.right, 2 * half_right.left);
    EXPECT_GT(half_left.right, 0.1 * half_left.left) << "half pan is not a hard pan";
    EXPECT_NEAR(centre.left, centre.right, 0.02 * centre.left);
    EXPECT_NEAR(levels[5].left, hard_left.left, 0.01 * hard_left.left) << "clamped to -1";
    EXPECT_NEAR(levels[6].right, hard_right.right, 0.01 * hard_right.right) << "clamped to +1";
  }
}

TEST_F(AudioTest, PlayingLastsTheSoundsLengthScaledByRate) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  const int sound = LoadTone(0.5);  // 22050 frames
  const int looped = LoadTone(0.5, kSoundLoop);
  const int normal = CueSound(sound);
  const int fast = CueSound(sound);
  const int slow = CueSound(sound);
  const int loop = CueSound(looped);
  SetChannelRate(fast, 2.0f);
  SetChannelRate(slow, 0.0f);  // clamped to the lowest rate, still playing
  // All four start before anything is rendered, so the frame counts below apply to each of them
  // alike.
  for (int channel : {normal, fast, slow, loop}) ResumeChannel(channel);

  // 16000 lies between the fast sound's 11025 frames and the normal one's 22050.
  Render(16000);
  EXPECT_TRUE(ChannelPlaying(normal));
  EXPECT_FALSE(ChannelPlaying(fast)) << "rate 2 ends after 11025 frames";
  // 26000 frames in all, past the normal sound's end.
  Render(10000);
  EXPECT_FALSE(ChannelPlaying(normal));
  EXPECT_TRUE(ChannelPlaying(slow));
  // 76000 frames in all, more than three passes of the looped sound.
  Render(50000);
  EXPECT_TRUE(ChannelPlaying(loop)) << "a looped sound goes on";

  // A finished sound is not started again by a resume; cueing it again replays it.
  ResumeChannel(normal);
  EXPECT_FALSE(ChannelPlaying(normal));
  StopChannel(slow);
  StopChannel(loop);
  Render(1024);
  EXPECT_EQ(Render(2048).Total(), 0.0);
  // The channel ended by itself and was not stopped, so its handle is still good for another
  // sound.
  EXPECT_EQ(CueSound(sound, normal), normal);
  EXPECT_GT(Heard(normal).Total(), 0.1);
}

TEST_F(AudioTest, AFreedSoundPlaysOnToItsEndAndIsReleasedAfter) {
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  // Counts are compared with this starting value, so sounds held before the test do not matter.
  const int held = HeldSounds();
  const int sound = LoadTone(0.2);
  const int channel = CueSound(sound);
  ASSERT_GT(Heard(channel).Total(), 0.1);
  FreeSound(sound);
  EXPECT_EQ(CueSound(sound), 0) << "the handle is unknown at once";
  EXPECT_TRUE(ChannelPlaying(channel));
  // 6144 + 1024 = 7168 of the tone's 8820 frames, so it is still sounding and its data must still
  // be held.
  EXPECT_GT(Render(1024).Total(), 0.1) << "what plays goes on";
  EXPECT_EQ(HeldSounds(), held + 1);

  Render(kRate / 4);  // past the tone's end
  EXPECT_FALSE(ChannelPlaying(channel));
  const int next = LoadTone(0.2);  // any later load or cue lets go of finished data
  EXPECT_EQ(HeldSounds(), held + 1) << "only the new sound is held";
  EXPECT_EQ(CueSound(next, channel), channel) << "the channel itself stays";
  EXPECT_GT(Heard(channel).Total(), 0.1);

  // A sound that nothing plays goes at once, also from a channel where it is only cued.
  const int idle = LoadTone(0.2);
  const int cued = CueSound(idle);
  FreeSound(idle);
  // The one sound above the starting count is next; being cued on a channel did not keep idle
  // alive.
  EXPECT_EQ(HeldSounds(), held + 1);
  EXPECT_FALSE(ChannelPlaying(cued));
  ResumeChannel(cued);
  EXPECT_FALSE(ChannelPlaying(cued));
}

TEST_F(AudioTest, ChannelsLeftAfterTheirSoundEndedDoNotRunTheDeviceOutOfVoices) {
  // Callers keep finished channels and take new ones (a fresh channel per music note); OpenAL
  // has only 256 sources, so finished ones must be given back.
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  const int blip = LoadSound(WriteSound("blip.wav", Sine(0.005, 440, 0.5)), 0);
  ASSERT_NE(blip, 0);
  std::vector<int> kept;
  // 600 notes are more than twice the number of sources, so the loop passes only if finished
  // channels give theirs back.
  for (int i = 0; i < 600; ++i) {
    const int channel = CueSound(blip);
    ASSERT_NE(channel, 0) << "note " << i;
    ResumeChannel(channel);
    // Longer than the blip's 220 frames, so each note has ended before the next is cued, though
    // its channel is never stopped.
    Render(512);
    kept.push_back(channel);
  }
  // The first channel gave its voice away long ago, yet still answers and can be cued again.
  EXPECT_FALSE(ChannelPlaying(kept.front()));
  EXPECT_EQ(CueSound(LoadTone(), kept.front()), kept.front());
  EXPECT_GT(Heard(kept.front()).Total(), 0.1);
  // Channels that still sound keep their voices: 256 long tones, one more is refused.
  const int tone = LoadTone(5.0);
  int playing = 0;
  // Nothing is rendered inside this loop, so no tone can end and free a voice. The check after it
  // asks only that a refusal came before 300, not at which count.
  for (int i = 0; i < 300; ++i) {
    const int channel = CueSound(tone);
    if (channel == 0) break;
    ResumeChannel(channel);
    ++playing;
  }
  EXPECT_LT(playing, 300);
  // The refused cue took no voice from a channel that was already sounding.
  EXPECT_TRUE(ChannelPlaying(kept.front()));
}

// ---------------------------------------------------------------------------------------------
// The sounds the build synthesises

TEST_F(AudioTest, GeneratedSoundsLoadAndAreCleanMonoAt44100) {
  const char* assets = std::getenv("KU_ASSET_DIR");
  // Fatal, because the strings below cannot be built from a null pointer.
  ASSERT_NE(assets, nullptr);
  const std::string common = std::string(assets) + "/Common/";
  // The file names are appended directly, so any separator before them has to come from
  // GameFolderName().
  const std::string folder = std::string(assets) + "/" + cv::GameFolderName();
  ASSERT_TRUE(OpenAudioLoopback(kRate));
  for (const std::string& path :
       {common + "badgeget.wav", folder + "002.wav", folder + "003.wav", folder + "004.wav",
        folder + "005.wav", folder + "098.wav", folder + "099.wav"}) {
    SCOPED_TRACE(path);
    WavSound wav;
    ASSERT_TRUE(ReadWavFile(path, &wav));
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, kRate);
    // More than 2205 frames (50 ms) and less than one second.
    EXPECT_GT(wav.Frames(), size_t{kRate / 20});
    EXPECT_LT(wav.Frames(), size_t{kRate});
    std::vector<int16_t> pcm(wav.Frames());
    std::memcpy(pcm.data(), wav.samples.data(), wav.samples.size());
    int peak = 0;
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int{s}));
    EXPECT_GT(peak, 16000) << "audible";
    EXPECT_LT(peak, 32000) << "headroom, no clipping";
    // Faded in and out: no step at either end.
    EXPECT_EQ(pcm.front(), 0);
    EXPECT_EQ(pcm.back(), 0);
    // The neighbours of the end samples must be small too, since a lone zero followed by a jump
    // would still click.
    EXPECT_LT(std::abs(int{pcm[1]}), 200);
    EXPECT_LT(std::abs(int{pcm[pcm.size() - 2]}), 200);

    const int channel = CueSound(LoadSound(path, 0));
    ASSERT_NE(channel, 0);
    ResumeChannel(channel);
    // Measured without Heard, whose 6144 frames could outlast a sound of the shortest length
    // accepted above; the low threshold allows for the fade-in.
    EXPECT_GT(Render(2048).Total(), 0.01);
    StopChannel(channel);
  }
}

}  // namespace
}  // namespace cv::plat
