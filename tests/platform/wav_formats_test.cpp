// The WAV formats sound tools write every day: 24- and 32-bit integer PCM, 32-bit float, and the
// extensible wrapper around them, read as 16-bit samples of known values; and what is still
// refused, with the reason the log gives for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/load_failure.h"
#include "platform/wav_bytes.h"
#include "platform/wav_file.h"

namespace cv::plat {
namespace {

// Takes the low three bytes of each value, lowest first, as a WAV file stores them. The cast to
// unsigned makes the shift plain for negative values: -0x81 is 0xFFFFFF7F and gives 7F FF FF. The
// top byte is dropped, so a value must lie within -0x800000 to 0x7FFFFF.
std::vector<uint8_t> Int24(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (const int32_t v : values) {
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return out;
}

// The low four bytes of each value, lowest first. The elements are 64 bits wide so that one list
// can hold both signed samples down to -0x80000000 and the unsigned bit patterns Float32 passes
// in, neither needing a narrowing conversion.
std::vector<uint8_t> Int32(const std::vector<int64_t> values) {
  std::vector<uint8_t> out;
  for (const int64_t v : values) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
  }
  return out;
}

// Each float's own bit pattern, written out by Int32: 0.5f is 0x3F000000 and gives 00 00 00 3F. A
// negative float has its top bit set (-0.5f is 0xBF000000) and stays a positive number in the
// 64-bit list.
std::vector<uint8_t> Float32(const std::vector<float>& values) {
  std::vector<int64_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<uint32_t>(v));
  return Int32(bits);
}

// Two bytes a sample, low byte first: -300 is 0xFED4 and gives D4 FE.
std::vector<uint8_t> Int16(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  for (const int16_t v : values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  return out;
}

// Views the sound's byte buffer as 16-bit samples in the machine's own byte order, so it means
// something only when wav.bits is 16. Copying avoids reading the bytes through a pointer of
// another type; an odd last byte would be left out by the division.
std::vector<int16_t> Samples(const WavSound& wav) {
  std::vector<int16_t> out(wav.samples.size() / 2);
  std::memcpy(out.data(), wav.samples.data(), out.size() * 2);
  return out;
}

// Stands in the float case below, where a sample that is not a number is expected to read as
// silence, 0.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// 24-bit values and their rounded 16-bit samples: full scale both ways, the half-step either side
// of rounding, and a value between.
const std::vector<int32_t> k24 = {0x7FFFFF, -0x800000, 0x80, 0x7F, -0x80, -0x81, 0x123456};
// Index for index with k24: add 0x80, drop the low eight bits, clamp. So 0x80 becomes 0x100 and
// gives 1, while 0x7F becomes 0xFF and gives 0; a half rounds upwards, which takes -0x80 to 0 and
// -0x81 to -1. 0x7FFFFF would round to 32768 and is held at 32767.
const std::vector<int16_t> k24As16 = {32767, -32768, 1, 0, 0, -1, 0x1234};

// Builds each file in memory and compares every decoded sample, so a wrong byte order, rounding or
// chunk step shows as a wrong value.
TEST(WavFormats, EveryCommonFormatReadsAsKnownSamples) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int channels;
    std::vector<int16_t> expected;
  };
  // Floats are scaled by 32768, then rounded and clamped: 0.5 gives 16384, 3/65536 gives 1.5 and
  // so 2, and 1.0 gives 32768, held at 32767. In 32-bit PCM the half step is 0x8000. The seven
  // 24-bit values make 21 bytes, so DataOf adds a pad byte there too, which must not turn into a
  // sample.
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
    // Whatever the depth in the file, these formats come out as 16 bits.
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(Samples(wav), c.expected);
  }
}

// 8-bit samples are not widened: they keep their unsigned form, with 128 as the middle. Three
// samples make an odd chunk, so the exact comparison also shows that the pad byte stays out.
TEST(WavFormats, EightBitStaysAsItIs) {
  WavSound wav;
  ASSERT_TRUE(ParseWav(WavBytes().Header().FmtExtensible(1, 1, 8000, 8).DataOf({0, 128, 255}).bytes, &wav));
  EXPECT_EQ(wav.bits, 8);
  EXPECT_EQ(wav.samples, (std::vector<uint8_t>{0, 128, 255}));
}

// The first keep bytes, as a copy broken off there would have them; keep must not exceed the size
// of bytes.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t keep) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)};
}

// Files that end before their sizes say, as pipes, partial copies and tag editors leave them: what
// sound tools play of them is every whole frame that is there.
TEST(WavFormats, StreamedAndCutShortFilesGiveTheWholeFramesPresent) {
  const std::vector<int16_t> frames = {100, -100, 200, -200, 300, -300};  // three stereo frames
  const std::vector<uint8_t> pcm = Int16(frames);
  // The samples of the first n frames, two to a frame; n may be at most 3.
  const auto first = [&](size_t n) { return std::vector<int16_t>(frames.begin(), frames.begin() + 2 * n); };
  const std::vector<uint8_t> complete =
      WavBytes().Header().Fmt(1, 2, 44100, 16).DataOf(pcm).List(6).bytes;
  // The format chunk's 24 bytes are its 8-byte header and 16 of content. The sum, 44, holds only
  // because nothing stands before the format in complete. A cut at pcm_at + 9 leaves nine bytes of
  // samples: two frames of four bytes and one byte over.
  const size_t pcm_at = 12 + 24 + 8;  // past the RIFF header, the format and the data's header
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> expected;
  };
  // A size that runs past the end is accepted here because the format and at least one whole frame
  // are there. The refusals further down hold the other side: a chunk cut short before the data,
  // or data without one whole frame. Header() writes a RIFF size of 0, so that size must not be
  // relied on either.
  const std::vector<Case> cases = {
      {"written to a pipe: RIFF and data sizes of 0xFFFFFFFF after an encoder tag, half a frame last",
       WavBytes().Tag("RIFF").U32(0xFFFFFFFF).Tag("WAVE").Fmt(1, 2, 44100, 16, -1, 18).List(26)
           .Tag("data").U32(0xFFFFFFFF).Bytes(pcm).Raw(2).bytes,
       first(3)},
      {"a copy cut inside its last frame", Prefix(complete, pcm_at + 9), first(2)},
      {"a copy cut after its first frame", Prefix(complete, pcm_at + 4), first(1)},
      {"a data chunk one frame longer than what is there",
       WavBytes().Header().Fmt(1, 2, 44100, 16).Tag("data").U32(16).Bytes(pcm).bytes, first(3)},
      {"a complete data chunk, then a cut-off tag",
       WavBytes().Header().Fmt(1, 2, 44100, 16).DataOf(pcm).Tag("LIST").U32(40).Raw(7).bytes, first(3)},
      {"the data first, the format after it, then a cut-off tag",
       WavBytes().Header().DataOf(pcm).Fmt(1, 2, 44100, 16).Tag("id3 ").U32(1000).Raw(3).bytes, first(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavSound wav;
    std::string why;
    ASSERT_TRUE(ParseWav(c.bytes, &wav, &why)) << why;
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(Samples(wav), c.expected);
  }
}

// The whole file as bytes; one that cannot be opened gives an empty string, the same as an empty
// file.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// What sox itself decodes a file to, as 16-bit samples: undithered, so that it rounds as the reader
// does and an 8-bit sample is its value less 128, times 256.
std::vector<int16_t> SoxDecoded(const std::string& dir) {
  // The cd happens in the shell that std::system starts, so the test's own working directory stays
  // as it is. -L fixes the output as little-endian, which the loop below relies on.
  const std::string command = "cd " + dir + " && sox -D in.wav -t raw -e signed -b 16 -L out.raw 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string raw = ReadBytes(dir + "/out.raw");
  std::vector<int16_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // Each char goes through uint8_t first: a low byte of 0x80 or more would otherwise be
    // sign-extended and overwrite the high byte. D4 FE gives 0xFED4, which is -300.
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  }
  return out;
}

// Brings a sound to the scale SoxDecoded uses. Anything not 16-bit is taken as 8-bit: 0 gives
// -32768, 128 gives 0 and 255 gives 32512.
std::vector<int16_t> As16(const WavSound& wav) {
  if (wav.bits == 16) return Samples(wav);
  std::vector<int16_t> out;
  for (const uint8_t v : wav.samples) out.push_back(static_cast<int16_t>((v - 128) * 256));
  return out;
}

// Files as sox writes them, made here and now, read as sox decodes them; float within one step.
// The cut and streamed ones end inside a frame, of which the reader keeps the whole frames only.
TEST(WavFormats, FilesWrittenBySoxReadAsSoxDecodesThem) {
  ASSERT_EQ(std::system("sox --version > /dev/null"), 0) << "setup.sh installs sox";
  // A writable array, since mkdtemp puts the real name in place of the X's.
  char pattern[] = "/tmp/wav_sox_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Effects go after the output file's name, hence the leading space. A twentieth of a second is
  // 400 frames at 8000 Hz, the lowest rate used, well above the 100 samples asked for below.
  const std::string tone = " synth 0.05 sine 300-3000 sine 500 gain -0.5";
  struct Case {
    const char* what;
    std::string make;  // writes in.wav in the folder
    int channels, rate;
    // The largest difference allowed for a sample, in 16-bit steps; only the float case sets it.
    int tolerance = 0;
  };
  const std::vector<Case> cases = {
      {"8-bit mono", "sox -n -r 8000 -b 8 -c 1 in.wav" + tone, 1, 8000},
      {"16-bit stereo", "sox -n -r 44100 -b 16 -c 2 in.wav" + tone, 2, 44100},
      {"24-bit mono, extensible", "sox -n -r 48000 -b 24 -c 1 in.wav" + tone, 1, 48000},
      {"24-bit stereo, extensible", "sox -n -r 96000 -b 24 -c 2 in.wav" + tone, 2, 96000},
      {"32-bit stereo, extensible", "sox -n -r 22050 -b 32 -c 2 in.wav" + tone, 2, 22050},
      {"32-bit float mono", "sox -n -r 44100 -e floating-point -b 32 -c 1 in.wav" + tone, 1, 44100, 1},
      {"16-bit stereo written to a pipe", "sox -n -r 22050 -b 16 -c 2 -t wav -" + tone + " | cat > in.wav", 2,
       22050},
      {"24-bit stereo written to a pipe", "sox -n -r 22050 -b 24 -c 2 -t wav -" + tone + " | cat > in.wav", 2,
       22050},
      {"16-bit stereo cut inside a frame", "sox -n -r 11025 -b 16 -c 2 full.wav" + tone + " && head -c 1003 full.wav > in.wav",
       2, 11025},
      {"24-bit mono cut inside a sample",
       "sox -n -r 11025 -b 24 -c 1 full.wav" + tone + " && head -c 1001 full.wav > in.wav", 1, 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parentheses let the redirection cover every command in make, including those joined by a
    // pipe or &&.
    const std::string command = "cd " + dir + " && (" + c.make + ") 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    WavSound wav;
    std::string why;
    ASSERT_TRUE(ReadWavFile(dir + "/in.wav", &wav, &why)) << why;
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.rate, c.rate);
    const std::vector<int16_t> ours = As16(wav);
    const std::vector<int16_t> sox = SoxDecoded(dir);
    // sox may give a frame's first samples too; the reader stops at the last whole frame.
    ASSERT_EQ(ours.size(), sox.size() / static_cast<size_t>(c.channels) * static_cast<size_t>(c.channels));
    // Keeps two empty or nearly empty results from passing as equal.
    ASSERT_GT(ours.size(), 100u);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - sox[i]));
    EXPECT_LE(worst, c.tolerance);
    // The same file once more through the audio layer, where 0 stands for a refused sound.
    const int sound = LoadSound(dir + "/in.wav", 0);
    EXPECT_NE(sound, 0) << LastLoadFailure();
    FreeSound(sound);
  }
  std::filesystem::remove_all(dir);
}

// The rest stays refused, each for a reason a player can act on.
TEST(WavFormats, OtherFormatsAreRefusedWithTheirReason) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* why;
  };
  // Each file is built so that the expected reason is the one to be named. The 20-bit case has a
  // fitting block of 3 bytes, so only the depth is at fault; 24-bit mono with a block of 4 instead
  // of 3 fails on the block alone. Two bytes of complete 24-bit data hold no sample, whereas 1
  // byte out of 100 declared is a chunk past the end. The last GUID differs from the known one
  // only in its final byte.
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
      {WavBytes().Header().Fmt(1, 1, 8000, 16).Data(100, 1).bytes, "a chunk runs past the end of the file"},
      {WavBytes().Tag("RIFF").U32(0xFFFFFFFF).Tag("WAVE").Fmt(1, 2, 8000, 16).Data(0xFFFFFFFF, 3).bytes,
       "a chunk runs past the end of the file"},
      {WavBytes().Header().Fmt(1, 1, 8000, 16).Tag("LIST").U32(100).Raw(10).Data(4, 4).bytes,
       "a chunk runs past the end of the file"},
      {WavBytes().Header().Data(4, 4).Tag("fmt ").U32(16).Raw(10).bytes, "a chunk runs past the end of the file"},
      {WavBytes().Header().FmtExtensible(1, 1, 8000, 16, -1, "-0721-11D3-8644-C8C1CA000000").Data(4, 4).bytes,
       "an unknown sample format"},
      {WavBytes().Header().FmtExtensible(1, 1, 8000, 16, -1, "-0000-0010-8000-00AA00389B70").Data(4, 4).bytes,
       "an unknown sample format"},
      {WavBytes().Tag("RIFF").U32(0).Tag("AVI ").bytes, "not a WAV file"},
  };
  char pattern[] = "/tmp/wav_formats_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // One path serves all cases: opening it with "wb" empties it, so no bytes of a longer earlier
  // case remain.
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
  // The folder itself is given as the path: it exists but holds no sound data of its own.
  EXPECT_EQ(LoadSound(pattern, 0), 0);
  EXPECT_EQ(LastLoadFailure(), "not a regular file");
  // The file goes first, because rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace cv::plat
