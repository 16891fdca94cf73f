// Why the last load of a file gave no handle, in a few words (for example "not a WAV file"), so
// that the code above this layer can log it beside the file's name. LoadFont, LoadImage,
// LoadAnimImage and LoadSound set it when they return 0 and empty it when they return a handle.
// Only the thread that loads reads and writes it.
#pragma once

#include <string>

namespace cv::plat {

const std::string& LastLoadFailure();
// For the loads of this layer.
void SetLoadFailure(std::string why);

}  // namespace cv::plat
