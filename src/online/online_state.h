// The online tab's shared state. The tab is built in but switched off: IsOnline is 0.
#pragma once

#include <array>
#include <string>

namespace cv {

inline constexpr int IsOnline = 0;
// Message-of-the-day lines of the login reply.
extern std::array<std::string, 20> MOTD;

void ResetOnlineTables();

}  // namespace cv
