// Bytes of a WAV file, assembled chunk by chunk so tests can build any format and break any part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cv::plat {

struct WavBytes {
  std::vector<uint8_t> bytes;

  WavBytes& Tag(const char* t) {
    bytes.insert(bytes.end(), t, t + 4);
    return *this;
  }
  WavBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  WavBytes& U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  WavBytes& Raw(size_t n, uint8_t value = 0) {
    bytes.insert(bytes.end(), n, value);
    return *this;
  }
  WavBytes& Header() { return Tag("RIFF").U32(0).Tag("WAVE"); }
  WavBytes& Fmt(int format, int channels, int rate, int bits, int block = -1, uint32_t size = 16) {
    if (block < 0) block = channels * bits / 8;
    Tag("fmt ").U32(size).U16(format).U16(channels).U32(rate).U32(rate * block).U16(block);
    U16(bits);
    return Raw(size - 16);
  }
  // The extensible format (tag 0xFFFE) around a plain format tag, as sound tools write it.
  WavBytes& FmtExtensible(int subformat, int channels, int rate, int bits, int block = -1) {
    if (block < 0) block = channels * bits / 8;
    Tag("fmt ").U32(40).U16(0xFFFE).U16(channels).U32(rate).U32(rate * block).U16(block);
    U16(bits).U16(22).U16(bits).U32(channels == 2 ? 3 : 4).U16(subformat);
    constexpr uint8_t kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    bytes.insert(bytes.end(), kTail, kTail + 14);
    return *this;
  }
  WavBytes& Data(uint32_t declared, size_t actual) { return Tag("data").U32(declared).Raw(actual); }
  // A data chunk holding these bytes.
  WavBytes& DataOf(const std::vector<uint8_t>& samples) {
    Tag("data").U32(static_cast<uint32_t>(samples.size()));
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    if (samples.size() % 2 != 0) bytes.push_back(0);
    return *this;
  }
  // A chunk the reader must step over: odd sizes are followed by their pad byte.
  WavBytes& List(uint32_t size) {
    Tag("LIST").U32(size).Raw(size, 'x');
    if (size % 2 != 0) Raw(1);
    return *this;
  }
};

}  // namespace cv::plat
