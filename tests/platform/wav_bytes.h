// Bytes of a WAV file, assembled chunk by chunk so tests can build any format and break any part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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
  WavBytes& Bytes(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  WavBytes& Header() { return Tag("RIFF").U32(0).Tag("WAVE"); }
  WavBytes& Fmt(int format, int channels, int rate, int bits, int block = -1, uint32_t size = 16) {
    if (block < 0) block = channels * bits / 8;
    Tag("fmt ").U32(size).U16(format).U16(channels).U32(rate).U32(rate * block).U16(block);
    U16(bits);
    return Raw(size - 16);
  }
  // The extensible format (tag 0xFFFE) around a plain format tag, as sound tools write it. The
  // subformat is a GUID whose first field is the plain tag; the rest is given in the text form
  // the format's documentation names it by, so a wrong byte in the reader's table shows.
  WavBytes& FmtExtensible(int subformat, int channels, int rate, int bits, int block = -1,
                          const char* guid_rest = "-0000-0010-8000-00AA00389B71") {
    if (block < 0) block = channels * bits / 8;
    Tag("fmt ").U32(40).U16(0xFFFE).U16(channels).U32(rate).U32(rate * block).U16(block);
    U16(bits).U16(22).U16(bits).U32(channels == 2 ? 3 : 4);
    char first[9];
    std::snprintf(first, sizeof first, "%08X", static_cast<unsigned>(subformat));
    return Guid(std::string(first) + guid_rest);
  }
  // A GUID from its text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": the first three fields are
  // stored little-endian, the last two byte by byte as they read.
  WavBytes& Guid(const std::string& text) {
    const auto field = [&](size_t at, size_t digits) {
      return static_cast<uint32_t>(std::stoul(text.substr(at, digits), nullptr, 16));
    };
    U32(field(0, 8)).U16(field(9, 4)).U16(field(14, 4));
    for (const size_t at : {19u, 21u, 24u, 26u, 28u, 30u, 32u, 34u}) {
      bytes.push_back(static_cast<uint8_t>(field(at, 2)));
    }
    return *this;
  }
  WavBytes& Data(uint32_t declared, size_t actual) { return Tag("data").U32(declared).Raw(actual); }
  // A data chunk holding these bytes.
  WavBytes& DataOf(const std::vector<uint8_t>& samples) {
    Tag("data").U32(static_cast<uint32_t>(samples.size())).Bytes(samples);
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
