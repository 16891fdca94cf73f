// The WAV reader and writer. Self-contained (no other part of the engine) so that the sound
// generator in tools/ can build it on its own.
#include "platform/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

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
void SwapSamplesIfBigEndian(uint8_t* samples, size_t size, int bits) {
  if constexpr (std::endian::native == std::endian::big) {
    if (bits != 16) return;
    for (size_t i = 0; i + 1 < size; i += 2) std::swap(samples[i], samples[i + 1]);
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

// Samples of 24 or 32 bits, or of float, as 16-bit ones in the machine's order.
void ConvertTo16(const uint8_t* pcm, size_t count, const Format& format, uint8_t* out) {
  const size_t step = static_cast<size_t>(format.bits / 8);
  for (size_t i = 0; i < count; ++i) {
    const int16_t v = To16(pcm + i * step, format);
    std::memcpy(out + i * 2, &v, 2);
  }
}

// Where a file's samples lie in its bytes, and in what format.
struct Found {
  Format format;
  const uint8_t* pcm = nullptr;
  size_t frames = 0;

  size_t Count() const { return frames * static_cast<size_t>(format.channels); }
  int OutBits() const { return format.bits <= 16 ? format.bits : 16; }
  size_t OutBytes() const { return Count() * static_cast<size_t>(OutBits() / 8); }
};

// The samples as a sound keeps them (see WavSound), OutBytes() of them.
void CopyOut(const Found& found, uint8_t* out) {
  if (found.format.bits > 16) {
    ConvertTo16(found.pcm, found.Count(), found.format, out);
    return;
  }
  std::memcpy(out, found.pcm, found.OutBytes());
  SwapSamplesIfBigEndian(out, found.OutBytes(), found.OutBits());
}

template <typename Sound>
void SetFormat(const Found& found, Sound* out) {
  out->channels = found.format.channels;
  out->rate = found.format.rate;
  out->bits = found.OutBits();
}

bool FindSamples(std::span<const uint8_t> bytes, Found* found, std::string* why) {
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
  bool cut_short = false;
  size_t pos = 12;
  while (size - pos >= 8) {
    const uint8_t* head = data + pos;
    const size_t body = pos + 8;
    const size_t chunk = Le32(head + 4);
    const bool is_format = std::memcmp(head, "fmt ", 4) == 0 && !have_format;
    const bool is_data = std::memcmp(head, "data", 4) == 0 && pcm == nullptr;
    if (chunk > size - body) {
      // Sound tools play what is there: a streamed file (sizes of 0xFFFFFFFF) or a cut-short copy
      // ends inside its data, and past complete format and data chunks a cut-off tag is no loss.
      if (is_data) {
        pcm = data + body;
        pcm_size = size - body;
        cut_short = true;
      } else if (!have_format || pcm == nullptr) {
        return Refuse(why, "a chunk runs past the end of the file");
      }
      break;
    }
    if (is_format) {
      if (!ReadFormat(data + body, chunk, &format, why)) return false;
      have_format = true;
    } else if (is_data) {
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
  if (frames == 0) return Refuse(why, cut_short ? "a chunk runs past the end of the file" : "no samples");
  found->format = format;
  found->pcm = pcm;
  found->frames = frames;
  return true;
}

// The file as it is when opened, in one read of that size: what is written to it meanwhile is not
// read, and a file cut meanwhile is read as far as it goes.
bool ReadWhole(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size,
               std::string* why) {
  struct stat st{};
  // Checked before opening: opening a pipe would wait for a writer.
  if (stat(path.c_str(), &st) != 0) return Refuse(why, "no such file");
  if (!S_ISREG(st.st_mode)) return Refuse(why, "not a regular file");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refuse(why, "the file cannot be read");
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Refuse(why, "the file cannot be read");
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxWavFileBytes) {
    close(fd);
    return RefuseTooLarge(why);
  }
  const size_t want = static_cast<size_t>(st.st_size);
  // Not zeroed: every byte that is kept comes from the read.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(want, 1));
  size_t got = 0;
  bool failed = false;
  while (got < want) {
    const ssize_t n = read(fd, buffer.get() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (failed) return Refuse(why, "the file cannot be read");
  *bytes = std::move(buffer);
  *size = got;
  return true;
}

}  // namespace

bool ParseWav(std::span<const uint8_t> bytes, WavSound* out, std::string* why) {
  Found found;
  if (!FindSamples(bytes, &found, why)) return false;
  SetFormat(found, out);
  out->samples.resize(found.OutBytes());
  CopyOut(found, out->samples.data());
  return true;
}

bool ReadWavFile(const std::string& path, WavFile* out, std::string* why) {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  if (!ReadWhole(path, &bytes, &size, why)) return false;
  Found found;
  if (!FindSamples({bytes.get(), size}, &found, why)) return false;
  SetFormat(found, out);
  if (found.format.bits <= 16) {
    // Played where they lie: the file's bytes are the sound's.
    uint8_t* pcm = bytes.get() + (found.pcm - bytes.get());
    SwapSamplesIfBigEndian(pcm, found.OutBytes(), out->bits);
    out->bytes = std::move(bytes);
    out->samples = {pcm, found.OutBytes()};
    return true;
  }
  auto samples = std::make_unique_for_overwrite<uint8_t[]>(found.OutBytes());
  CopyOut(found, samples.get());
  out->bytes = std::move(samples);
  out->samples = {out->bytes.get(), found.OutBytes()};
  return true;
}

bool ReadWavFile(const std::string& path, WavSound* out, std::string* why) {
  WavFile file;
  if (!ReadWavFile(path, &file, why)) return false;
  // A copy for the callers that change or write the sound; the audio layer plays WavFile's own.
  out->channels = file.channels;
  out->bits = file.bits;
  out->rate = file.rate;
  out->samples.assign(file.samples.begin(), file.samples.end());
  return true;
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
  SwapSamplesIfBigEndian(samples.data(), samples.size(), sound.bits);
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
