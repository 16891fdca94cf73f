// The text behind LastLoadFailure: one string, written by whichever load ran last.
#include "platform/load_failure.h"

#include <utility>

namespace cv::plat {

namespace {
std::string g_last_failure;
}  // namespace

const std::string& LastLoadFailure() { return g_last_failure; }

void SetLoadFailure(std::string why) { g_last_failure = std::move(why); }

}  // namespace cv::plat
