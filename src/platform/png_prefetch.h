// Pictures decoded ahead of need: start-up hands the names of the images it is about to load to a
// background thread while the display opens, and the image loads then take the decoded pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/png_io.h"

namespace cv::plat {

// Starts decoding these files (relative to the current folder, as it is now) on a background
// thread. Whatever an earlier prefetch left is dropped first. Without a thread to be had they are
// decoded on the calling thread before this returns.
void StartPngPrefetch(const std::vector<std::string>& paths);
// LoadPng, served from the prefetch when the same file (after any change of folder) is in it; a
// file the prefetch could not decode is read again here, so the answer is always LoadPng's.
bool LoadPngPrefetched(const std::string& path, RgbaImage& out, std::string* why = nullptr);
// Waits for the background decode and drops what it decoded.
void EndPngPrefetch();

}  // namespace cv::plat
