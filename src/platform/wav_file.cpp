// The WAV reader and writer. Self-contained (no other part of the engine) so that the sound
// generator in tools/ can build it on its own.
#include "platform/wav_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace cv::plat {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The extensible format's subformat is a GUID whose first two bytes are the plain format tag and
// whose other fourteen are these.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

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

bool Refuse(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

bool RefuseTooLarge(std::string* why) {
  return Refuse(why, "larger than " + std::to_string(kMaxWavFileBytes >> 20) + " MB");
}

// What the fmt chunk says, with the extensible wrapper taken off.
struct Format {
  uint16_t tag = 0;
  int channels = 0, bits = 0, rate = 0, block = 0;
};

bool ReadFormat(const uint8_t* f, size_t chunk, Format* format, std::string* why) {
  if (chunk < 16) return Refuse(why, "a damaged format chunk");
  format->tag = Le16(f);
  format->channels = Le16(f + 2);
  const uint32_t rate = Le32(f + 4);
  format->block = Le16(f + 12);
  format->bits = Le16(f + 14);
  if (format->tag == kFormatExtensible) {
    // 2 bytes of extension size, valid bits, the speaker mask, then the subformat at offset 24.
    if (chunk < 40 || Le16(f + 16) < 22) return Refuse(why, "a damaged format chunk");
    if (std::memcmp(f + 26, kSubformatTail, sizeof kSubformatTail) != 0) {
      return Refuse(why, "an unknown sample format");
    }
    format->tag = Le16(f + 24);
  }
  if (format->tag != kFormatPcm && format->tag != kFormatFloat) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", format->tag);
    return Refuse(why, std::string("sample format ") + hex + " is not played");
  }
  if (format->channels < 1 || format->channels > 2) {
    return Refuse(why, std::to_string(format->channels) + " channels are not played");
  }
  const bool integer_bits = format->bits == 8 || format->bits == 16 || format->bits == 24 ||
                            format->bits == 32;
  if (format->tag == kFormatPcm ? !integer_bits : format->bits != 32) {
    return Refuse(why, std::to_string(format->bits) +
                           (format->tag == kFormatPcm ? "-bit samples" : "-bit float samples") +
                           " are not played");
  }
  if (rate == 0 || rate > static_cast<uint32_t>(kMaxWavRate)) {
    return Refuse(why, "a rate of " + std::to_string(rate) + " Hz is not played");
  }
  format->rate = static_cast<int>(rate);
  if (format->block != format->channels * format->bits / 8) return Refuse(why, "a bad block size");
  return true;
}

int16_t Clip16(int64_t v) {
  return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
}

// One sample of 24 or 32 bits, or of float, as the nearest 16-bit value.
int16_t To16(const uint8_t* p, const Format& format) {
  if (format.tag == kFormatFloat) {
    const float v = std::bit_cast<float>(Le32(p));
    if (std::isnan(v)) return 0;
    // Full scale as the integer formats have it: 1.0 is one step above the largest sample.
    return Clip16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32768.0f));
  }
  const int shift = format.bits - 16;
  int64_t v = 0;
  if (format.bits == 24) {
    v = static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24) >> 8;
  } else {
    v = static_cast<int32_t>(Le32(p));
  }
  // Round half up: add half of what the shift drops.
  return Clip16((v + (int64_t{1} << (shift - 1))) >> shift);
}

void Convert(const uint8_t* pcm, size_t frames, const Format& format, WavSound* out) {
  const size_t count = frames * static_cast<size_t>(format.channels);
  if (format.bits <= 16) {
    out->bits = format.bits;
    out->samples.assign(pcm, pcm + count * static_cast<size_t>(format.bits / 8));
    SwapSamplesIfBigEndian(out->samples, format.bits);
    return;
  }
  out->bits = 16;
  out->samples.resize(count * 2);
  const size_t step = static_cast<size_t>(format.bits / 8);
  for (size_t i = 0; i < count; ++i) {
    const int16_t v = To16(pcm + i * step, format);
    std::memcpy(out->samples.data() + i * 2, &v, 2);
  }
}

}  // namespace

bool ParseWav(std::span<const uint8_t> bytes, WavSound* out, std::string* why) {
  const size_t size = bytes.size();
  const uint8_t* data = bytes.data();
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return Refuse(why, "not a WAV file");
  }
  // The RIFF size field is often wrong in the wild; the chunks are bounded by the real size.
  bool have_format = false;
  Format format;
  const uint8_t* pcm = nullptr;
  size_t pcm_size = 0;
  size_t pos = 12;
  while (size - pos >= 8) {
    const uint8_t* head = data + pos;
    const size_t body = pos + 8;
    const size_t chunk = Le32(head + 4);
    if (chunk > size - body) return Refuse(why, "a chunk runs past the end of the file");
    if (std::memcmp(head, "fmt ", 4) == 0 && !have_format) {
      if (!ReadFormat(data + body, chunk, &format, why)) return false;
      have_format = true;
    } else if (std::memcmp(head, "data", 4) == 0 && pcm == nullptr) {
      pcm = data + body;
      pcm_size = chunk;
    }
    // Chunks are padded to an even size; a missing pad byte at the very end is tolerated.
    pos = body + chunk + (chunk & 1);
    if (pos > size) break;
  }
  if (!have_format) return Refuse(why, "no format chunk");
  if (pcm == nullptr) return Refuse(why, "no data chunk");
  const size_t frames = pcm_size / static_cast<size_t>(format.block);
  if (frames == 0) return Refuse(why, "no samples");
  out->channels = format.channels;
  out->rate = format.rate;
  Convert(pcm, frames, format, out);
  return true;
}

bool ReadWavFile(const std::string& path, WavSound* out, std::string* why) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return Refuse(why, "no such file");
  if (!S_ISREG(st.st_mode)) return Refuse(why, "not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > kMaxWavFileBytes) return RefuseTooLarge(why);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return Refuse(why, "the file cannot be read");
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
  if (!fits) return RefuseTooLarge(why);
  if (failed) return Refuse(why, "the file cannot be read");
  return ParseWav(bytes, out, why);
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
