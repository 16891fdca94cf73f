// libFuzzer target over the WAV reader, fed from a file as the sound loader is. A file the reader
// takes must come back as a supported format with whole frames, and writing it and reading it
// again must give the same sound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wav_file.h"
#include "scratch_folder.h"

namespace {

bool Supported(const cv::plat::WavSound& s) {
  return (s.channels == 1 || s.channels == 2) && (s.bits == 8 || s.bits == 16) && s.rate > 0 &&
         s.rate <= cv::plat::kMaxWavRate && s.Frames() > 0 &&
         s.samples.size() == s.Frames() * static_cast<size_t>(s.FrameBytes());
}

bool Same(const cv::plat::WavSound& a, const cv::plat::WavSound& b) {
  return a.channels == b.channels && a.bits == b.bits && a.rate == b.rate && a.samples == b.samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = cv::fuzz::ScratchFolder() + "in.wav";
  const std::string copy = cv::fuzz::ScratchFolder() + "copy.wav";
  cv::fuzz::WriteScratchFile(path, data, size);

  cv::plat::WavSound sound;
  if (!cv::plat::ReadWavFile(path, &sound)) {
    // A refused file leaves the sound untouched.
    if (sound.channels != 0 || !sound.samples.empty()) __builtin_trap();
    return 0;
  }
  if (!Supported(sound)) __builtin_trap();
  cv::plat::WavSound back;
  if (!cv::plat::WriteWavFile(copy, sound) || !cv::plat::ReadWavFile(copy, &back)) __builtin_trap();
  if (!Same(sound, back)) __builtin_trap();
  return 0;
}
