// Finish: the program's only way out, through the closing screen.
#pragma once

namespace cv {

[[noreturn]] void Finish();

}  // namespace cv
