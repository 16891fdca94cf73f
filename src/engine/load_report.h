// The log's word on asset files that are there but could not be loaded: a missing file is normal
// (a gap in the sound effects, an optional sample) and says nothing, but a file the player put in
// place and that the platform refused gets one line, indented under the step that loaded it, with
// its name and the reason, e.g. "\t\t002.wav not loaded: 4 channels are not played".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cv {

// The platform's loads of an asset file (plat::LoadImage, LoadAnimImage, LoadSound), each
// followed by the line when it gave 0 and the file exists. They return the platform's handle. A
// step that writes no line of its own gives the folder (ending in "/") that the line puts before
// the file's name, e.g. "027/grass.png", so that the line still says where the file is.
int LoadImageReported(const std::string& file, int flags, const std::string& folder = "");
int LoadAnimImageReported(const std::string& file, int cell_w, int cell_h, int first, int count,
                          int flags, const std::string& folder = "");
int LoadSoundReported(const std::string& file, int flags, const std::string& folder = "");

// Puts a newly loaded image in slot and frees the one it held: a reload after a display-mode
// change keeps every global a valid handle (or 0) at all times.
void ReloadImage(int& slot, int image);

// A sheet drawn both smooth and at whole pixels: two masked images of its first count cells, one
// filtered and one not. A file that fails is tried once and has one line, since the second
// load would fail the same way.
struct ImagePair {
  int filtered = 0, sharp = 0;
};
ImagePair LoadImagePairReported(const std::string& file, int cell_w, int cell_h, int count,
                                const std::string& folder = "");

// The fonts load one face file at many sizes: their failures are gathered and logged together,
// one line a face file and reason, so a broken face is one line and not dozens.
struct FontLoadReport {
  struct Failure {
    std::string file, why;
    std::vector<int> sizes;  // each once
    int loads = 0;           // that failed so
  };
  std::vector<Failure> failures;
  std::vector<std::pair<std::string, int>> loads;  // loads per face file, in first-load order
};
// Called right after a load of file at size gave handle.
void NoteFontLoad(FontLoadReport& report, const std::string& file, int size, int handle);
// A face that failed at every size is "not loaded: why"; one that failed at some sizes names them.
void LogFontLoads(const FontLoadReport& report);

}  // namespace cv
