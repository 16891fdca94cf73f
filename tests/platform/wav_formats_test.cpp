// The WAV formats sound tools write every day: 24- and 32-bit integer PCM, 32-bit float, and the
// extensible wrapper around them, read as 16-bit samples of known values; and what is still
// refused, with the reason the log gives for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/load_failure.h"
#include "platform/wav_bytes.h"
#include "platform/wav_file.h"

namespace cv::plat {
namespace {

std::vector<uint8_t> Int24(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (const int32_t v : values) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return out;
}

std::vector<uint8_t> Int32(const std::vector<int64_t> values) {
  std::vector<uint8_t> out;
  for (const int64_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  return out;
}

std::vector<uint8_t> Float32(const std::vector<float>& values) {
  std::vector<int64_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<uint32_t>(v));
  return Int32(bits);
}

std::vector<uint8_t> Int16(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  for (const int16_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return out;
}

std::vector<int16_t> Samples(const WavSound& wav) {
  std::vector<int16_t> out(wav.samples.size() / 2);
  std::memcpy(out.data(), wav.samples.data(), out.size() * 2);
  return out;
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// 24-bit values and their rounded 16-bit samples: full scale both ways, the half-step either side
// of rounding, and a value between.
const std::vector<int32_t> k24 = {0x7FFFFF, -0x800000, 0x80, 0x7F, -0x80, -0x81, 0x123456};
const std::vector<int16_t> k24As16 = {32767, -32768, 1, 0, 0, -1, 0x1234};

TEST(WavFormats, EveryCommonFormatReadsAsKnownSamples) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int channels;
    std::vector<int16_t> expected;
  };
  const std::vector<Case> cases = {
      {"24-bit PCM, mono", WavBytes().Header().Fmt(1, 1, 48000, 24).DataOf(Int24(k24)).bytes, 1, k24As16},
      {"24-bit PCM, extensible (as sox writes it)",
       WavBytes().Header().FmtExtensible(1, 1, 48000, 24).DataOf(Int24(k24)).bytes, 1, k24As16},
      {"32-bit PCM, stereo",
       WavBytes().Header().Fmt(1, 2, 44100, 32)
           .DataOf(Int32({0x7FFFFFFF, -0x80000000LL, 0x8000, 0x7FFF, -0x8000, 0x12345678})).bytes,
       2, {32767, -32768, 1, 0, 0, 0x1234}},
      {"32-bit float, stereo, clipped beyond 1",
       WavBytes().Header().Fmt(3, 2, 44100, 32)
           .DataOf(Float32({0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, kNan, 0.25f, 3.0f / 65536})).bytes,
       2, {0, 16384, -16384, 32767, -32768, 32767, -32768, 0, 8192, 2}},
      {"32-bit float, extensible",
       WavBytes().Header().FmtExtensible(3, 1, 22050, 32).DataOf(Float32({-0.25f, 0.125f})).bytes, 1,
       {-8192, 4096}},
      {"16-bit PCM, extensible, stereo",
       WavBytes().Header().FmtExtensible(1, 2, 44100, 16).DataOf(Int16({-300, 300, 7, -7})).bytes, 2,
       {-300, 300, 7, -7}},
      {"LIST chunks before and after the data",
       WavBytes().Header().List(4).Fmt(1, 1, 48000, 24).List(10).DataOf(Int24(k24)).List(6).bytes, 1, k24As16},
      {"an odd-sized chunk and its pad byte before the format",
       WavBytes().Header().List(5).FmtExtensible(1, 1, 48000, 24).List(3).DataOf(Int24(k24)).bytes, 1,
       k24As16},
      {"odd-sized 24-bit data: the pad byte is no sample",
       WavBytes().Header().Fmt(1, 1, 8000, 24).DataOf(Int24({0x100, 0x200, 0x300})).List(2).bytes, 1,
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound wav;
    ASSERT_TRUE(ParseWav(c.bytes, &wav));
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(Samples(wav), c.expected);
  }
}

TEST(WavFormats, EightBitStaysAsItIs) {
  WavSound wav;
  ASSERT_TRUE(ParseWav(WavBytes().Header().FmtExtensible(1, 1, 8000, 8).DataOf({0, 128, 255}).bytes, &wav));
  EXPECT_EQ(wav.bits, 8);
  EXPECT_EQ(wav.samples, (std::vector<uint8_t>{0, 128, 255}));
}

// The rest stays refused, each for a reason a player can act on.
TEST(WavFormats, OtherFormatsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* why;
  };
  const std::vector<Case> cases = {
      {WavBytes().Header().Fmt(1, 4, 44100, 16).Data(16, 16).bytes, "4 channels are not played"},
      {WavBytes().Header().FmtExtensible(3, 6, 48000, 32).Data(48, 48).bytes, "6 channels are not played"},
      {WavBytes().Header().Fmt(0x55, 2, 44100, 0, 1).Data(16, 16).bytes, "sample format 0x0055 is not played"},
      {WavBytes().Header().FmtExtensible(2, 1, 8000, 4, 256).Data(256, 256).bytes,
       "sample format 0x0002 is not played"},
      {WavBytes().Header().Fmt(3, 1, 8000, 64).Data(16, 16).bytes, "64-bit float samples are not played"},
      {WavBytes().Header().Fmt(3, 1, 8000, 16).Data(16, 16).bytes, "16-bit float samples are not played"},
      {WavBytes().Header().Fmt(1, 1, 8000, 20, 3).Data(6, 6).bytes, "20-bit samples are not played"},
      {WavBytes().Header().FmtExtensible(1, 2, 8000, 24, 8).Data(16, 16).bytes, "a bad block size"},
      {WavBytes().Header().Fmt(1, 1, 8000, 24, 4).Data(12, 12).bytes, "a bad block size"},
      {WavBytes().Header().Fmt(1, 1, 8000, 24).Data(2, 2).bytes, "no samples"},
      {WavBytes().Header().Fmt(1, 1, 0, 16).Data(4, 4).bytes, "a rate of 0 Hz is not played"},
      {WavBytes().Header().Fmt(1, 1, 8000, 16).Data(100, 4).bytes, "a chunk runs past the end of the file"},
      {WavBytes().Tag("RIFF").U32(0).Tag("AVI ").bytes, "not a WAV file"},
  };
  char pattern[] = "/tmp/wav_formats_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/002.wav";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WavSound wav;
    std::string why;
    EXPECT_FALSE(ParseWav(c.bytes, &wav, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(wav.channels, 0) << "a refused file leaves the sound untouched";
    // The same reason reaches the audio layer's callers.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::fclose(file);
    EXPECT_EQ(LoadSound(path, 0), 0);
    EXPECT_EQ(LastLoadFailure(), c.why);
  }
  EXPECT_EQ(LoadSound(pattern, 0), 0);
  EXPECT_EQ(LastLoadFailure(), "not a regular file");
  std::remove(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace cv::plat
