// The editing step shared by Inputter and the name prompt, with the characters a caller refuses.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// Appends at most one typed character above code 31 that is not in refused, then removes the
// last character when Backspace was hit or repeated since the previous look (any number of times).
void EditLine(std::string& text, std::string_view refused);

}  // namespace cv
