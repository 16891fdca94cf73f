// A scratch folder for the fuzz targets that read their input from a file, as the program does:
// made once per process on a memory file system where there is one, removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cv::fuzz {

// The folder's absolute path with a trailing "/"; aborts when no folder can be made. Paths are
// absolute because libFuzzer writes its corpus relative to the folder it started in.
const std::string& ScratchFolder();

// Replaces the file at path with the bytes; aborts when it cannot be written.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace cv::fuzz
