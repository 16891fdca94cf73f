// WAV files read into memory and written. The reader takes what sound tools write: mono or
// stereo, integer PCM of 8, 16, 24 or 32 bits or 32-bit float, in the plain format or the
// extensible one; what is not 8 or 16 bits comes back as 16-bit samples, which every device
// plays. Sound files come from outside the program, so the reader bounds every size it takes from
// them; the writer (plain PCM, 8 or 16 bits) serves the sound generator in tools/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cv::plat {

// A whole file larger than this is refused without being read: sounds are short effects and samples.
inline constexpr size_t kMaxWavFileBytes = size_t{128} << 20;
inline constexpr int kMaxWavRate = 384000;

struct WavSound {
  int channels = 0;  // 1 or 2
  int bits = 0;      // 8 (unsigned samples) or 16 (signed samples)
  int rate = 0;      // frames per second
  // Interleaved frames; 16-bit samples in the machine's byte order. Whole frames only.
  std::vector<uint8_t> samples;

  int FrameBytes() const { return channels * bits / 8; }
  size_t Frames() const { return FrameBytes() > 0 ? samples.size() / FrameBytes() : 0; }
};

// A sound as read from its file for the device. Samples that are 8- or 16-bit already are not
// copied out of the file's bytes: a long sound would otherwise be held twice before the device
// takes its own copy. Other sizes are converted into bytes of their own.
struct WavFile {
  int channels = 0;
  int bits = 0;
  int rate = 0;
  std::span<const uint8_t> samples;  // as in WavSound, inside bytes
  std::unique_ptr<uint8_t[]> bytes;
};

// Parses a file's bytes. False, with *out untouched, for anything but a file of the kinds above
// with at least one whole frame: a chunk other than the data that runs past the end before the
// "fmt " and "data" chunks are found, a missing "fmt " or "data" chunk, a compressed format,
// another sample size, more than two channels, a block size that does not fit. Then *why (when
// given) says in a few words what was wrong, for the log. As sound tools do, a data chunk that
// runs past the end (a streamed or cut-short file) gives the whole frames present, and past
// complete "fmt " and "data" chunks a chunk that does not fit ends the file.
bool ParseWav(std::span<const uint8_t> bytes, WavSound* out, std::string* why = nullptr);
// Reads a regular file of at most kMaxWavFileBytes, in one read, and parses it.
bool ReadWavFile(const std::string& path, WavFile* out, std::string* why = nullptr);
bool ReadWavFile(const std::string& path, WavSound* out, std::string* why = nullptr);

// Writes a canonical 44-byte-header file through a temporary file renamed over path, so an
// interrupted run never leaves half a file. False on a bad format or a failed write.
bool WriteWavFile(const std::string& path, const WavSound& sound);

}  // namespace cv::plat
