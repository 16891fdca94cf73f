// The online tab's shared state.
#include "online/online_state.h"

namespace cv {

std::array<std::string, 20> MOTD;

void ResetOnlineTables() { MOTD.fill(""); }

}  // namespace cv
