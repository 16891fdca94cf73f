// Reading and writing PNG files as 8-bit RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cv::plat {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4, rows top to bottom, R G B A
};

// False when the file is missing or not a readable PNG; then *why (when given) says which, in a
// few words, for the log.
bool LoadPng(const std::string& path, RgbaImage& out, std::string* why = nullptr);
// Writes at the zlib compression level (0 to 9). False when the file could not be written.
bool SavePng(const std::string& path, const RgbaImage& image, int level);

}  // namespace cv::plat
