// How far the program may run ahead of the GL driver's drawing.
#pragma once

namespace cv::plat::render {

// Called after each swap: waits until the frame before this one is drawn, so at most one frame
// is queued behind the one being drawn.
void LimitFramesInFlight();
// Drops the record of queued frames; called before the context goes away.
void ForgetFramesInFlight();

}  // namespace cv::plat::render
