// libFuzzer target over the PNG loader, fed from a file as the image loader is. The first byte
// picks the form of the rest: the raw file; the raw file with every whole chunk's CRC made right,
// so that changes reach the decoder instead of its checksum test; or a header (size, colour type,
// bit depth, interlace, palette, transparency) and the image data behind it, made into a
// well-formed file around the given data. An image the loader takes must hold width * height
// RGBA pixels, and saving it and loading it again must give the same pixels.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/png_io.h"
#include "scratch_folder.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Images at most this many pixels are saved and reloaded; larger ones only loaded.
constexpr size_t kMaxRoundTripPixels = size_t{1} << 20;

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutBe32(out, static_cast<uint32_t>(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

// The file with the CRC of every chunk that lies whole inside it recomputed.
std::vector<uint8_t> WithRightCrcs(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  size_t pos = sizeof kSignature;
  while (pos + 12 <= file.size()) {
    const size_t length = Be32(&file[pos]);
    if (length > file.size() - pos - 12) break;
    const uint32_t crc = Crc32(&file[pos + 4], length + 4);
    for (int i = 0; i < 4; ++i) file[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + length;
  }
  return file;
}

// A zlib stream of stored (uncompressed) blocks holding the bytes.
std::vector<uint8_t> StoredZlib(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = size - at < 65535 ? size - at : 65535;
    out.push_back(at + n == size ? 1 : 0);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n));
    out.push_back(static_cast<uint8_t>(~n >> 8));
    out.insert(out.end(), data + at, data + at + n);
    at += n;
  } while (at < size);
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(out, b << 16 | a);
  return out;
}

// Header bytes: width, height, colour type, bit depth, flags (interlace, palette, transparency).
constexpr size_t kMadeHeader = 5;

std::vector<uint8_t> MadeFile(const uint8_t* data, size_t size) {
  if (size < kMadeHeader) return {};
  static constexpr uint8_t kTypes[] = {0, 2, 3, 4, 6};
  static constexpr uint8_t kDepths[] = {1, 2, 4, 8, 16};
  const uint8_t type = kTypes[data[2] % 5];
  const uint8_t depth = kDepths[data[3] % 5];
  const uint8_t flags = data[4];
  std::vector<uint8_t> file(kSignature, kSignature + sizeof kSignature);
  std::vector<uint8_t> header;
  PutBe32(header, data[0] % 64 + 1u);
  PutBe32(header, data[1] % 64 + 1u);
  header.insert(header.end(), {depth, type, 0, 0, static_cast<uint8_t>(flags & 1)});
  PutChunk(file, "IHDR", header);
  if (flags & 2) {
    std::vector<uint8_t> palette;
    const int entries = (flags >> 4) + 1;
    for (int i = 0; i < entries * 3; ++i) palette.push_back(static_cast<uint8_t>(i * 37));
    PutChunk(file, "PLTE", palette);
  }
  if (flags & 4) {
    std::vector<uint8_t> alpha;
    for (int i = 0; i < 6; ++i) alpha.push_back(static_cast<uint8_t>(i * 51));
    PutChunk(file, "tRNS", alpha);
  }
  PutChunk(file, "IDAT", StoredZlib(data + kMadeHeader, size - kMadeHeader));
  PutChunk(file, "IEND", {});
  return file;
}

std::vector<uint8_t> FileOf(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const uint8_t* rest = data + 1;
  const size_t rest_size = size - 1;
  switch (data[0] % 3) {
    case 0: return std::vector<uint8_t>(rest, rest + rest_size);
    case 1: return WithRightCrcs(rest, rest_size);
    default: return MadeFile(rest, rest_size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = cv::fuzz::ScratchFolder() + "in.png";
  const std::string copy = cv::fuzz::ScratchFolder() + "copy.png";
  const std::vector<uint8_t> file = FileOf(data, size);
  cv::fuzz::WriteScratchFile(path, file.data(), file.size());

  cv::plat::RgbaImage image;
  if (!cv::plat::LoadPng(path, image)) {
    // A refused file leaves the image untouched.
    if (image.width != 0 || image.height != 0 || !image.pixels.empty()) __builtin_trap();
    return 0;
  }
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != pixels * 4) __builtin_trap();
  if (pixels > kMaxRoundTripPixels) return 0;
  cv::plat::RgbaImage back;
  if (!cv::plat::SavePng(copy, image, 1) || !cv::plat::LoadPng(copy, back)) __builtin_trap();
  if (back.width != image.width || back.height != image.height || back.pixels != image.pixels) {
    __builtin_trap();
  }
  return 0;
}
