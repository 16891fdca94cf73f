// The WAV reader and writer. Self-contained (no other part of the engine) so that the sound
// generator in tools/ can build it on its own.
#include "platform/wav_file.h"

#include <sys/stat.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace cv::plat {

namespace {

constexpr uint16_t kFormatPcm = 1;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Files keep 16-bit samples little-endian; memory keeps them in the machine's order.
void SwapSamplesIfBigEndian(std::vector<uint8_t>& samples, int bits) {
  if constexpr (std::endian::native == std::endian::big) {
    if (bits != 16) return;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
  }
}

bool FormatSupported(int channels, int bits, int rate) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate > 0 &&
         rate <= kMaxWavRate;
}

}  // namespace

bool ParseWav(std::span<const uint8_t> bytes, WavSound* out) {
  const size_t size = bytes.size();
  const uint8_t* data = bytes.data();
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return false;
  }
  // The RIFF size field is often wrong in the wild; the chunks are bounded by the real size.
  bool have_format = false;
  int channels = 0, bits = 0, rate = 0, block = 0;
  const uint8_t* pcm = nullptr;
  size_t pcm_size = 0;
  size_t pos = 12;
  while (size - pos >= 8) {
    const uint8_t* head = data + pos;
    const size_t body = pos + 8;
    const size_t chunk = Le32(head + 4);
    if (chunk > size - body) return false;
    if (std::memcmp(head, "fmt ", 4) == 0 && !have_format) {
      if (chunk < 16) return false;
      const uint8_t* f = data + body;
      if (Le16(f) != kFormatPcm) return false;
      channels = Le16(f + 2);
      const uint32_t file_rate = Le32(f + 4);
      block = Le16(f + 12);
      bits = Le16(f + 14);
      if (file_rate > static_cast<uint32_t>(kMaxWavRate)) return false;
      rate = static_cast<int>(file_rate);
      if (!FormatSupported(channels, bits, rate) || block != channels * bits / 8) return false;
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0 && pcm == nullptr) {
      pcm = data + body;
      pcm_size = chunk;
    }
    // Chunks are padded to an even size; a missing pad byte at the very end is tolerated.
    pos = body + chunk + (chunk & 1);
    if (pos > size) break;
  }
  if (!have_format || pcm == nullptr) return false;
  const size_t frames = pcm_size / static_cast<size_t>(block);
  if (frames == 0) return false;
  out->channels = channels;
  out->bits = bits;
  out->rate = rate;
  out->samples.assign(pcm, pcm + frames * static_cast<size_t>(block));
  SwapSamplesIfBigEndian(out->samples, bits);
  return true;
}

bool ReadWavFile(const std::string& path, WavSound* out) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<unsigned long long>(st.st_size) > kMaxWavFileBytes) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  // Read to the end rather than trusting the size seen above: the file may change meanwhile.
  std::vector<uint8_t> bytes;
  bool fits = true;
  uint8_t buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) break;
    if (bytes.size() + n > kMaxWavFileBytes) {
      fits = false;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return fits && !failed && ParseWav(bytes, out);
}

bool WriteWavFile(const std::string& path, const WavSound& sound) {
  if (!FormatSupported(sound.channels, sound.bits, sound.rate)) return false;
  const uint32_t block = static_cast<uint32_t>(sound.FrameBytes());
  const size_t data_size = sound.Frames() * block;
  if (data_size == 0 || data_size > kMaxWavFileBytes - 64) return false;

  std::vector<uint8_t> file;
  file.reserve(44 + data_size + 1);
  PutTag(file, "RIFF");
  Put32(file, static_cast<uint32_t>(36 + data_size + (data_size & 1)));
  PutTag(file, "WAVE");
  PutTag(file, "fmt ");
  Put32(file, 16);
  Put16(file, kFormatPcm);
  Put16(file, static_cast<uint16_t>(sound.channels));
  Put32(file, static_cast<uint32_t>(sound.rate));
  Put32(file, static_cast<uint32_t>(sound.rate) * block);
  Put16(file, static_cast<uint16_t>(block));
  Put16(file, static_cast<uint16_t>(sound.bits));
  PutTag(file, "data");
  Put32(file, static_cast<uint32_t>(data_size));
  std::vector<uint8_t> samples(sound.samples.begin(), sound.samples.begin() + data_size);
  SwapSamplesIfBigEndian(samples, sound.bits);
  file.insert(file.end(), samples.begin(), samples.end());
  if (data_size & 1) file.push_back(0);

  const std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace cv::plat
