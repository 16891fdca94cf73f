// The online tab's shared state.
#include "online/online_state.h"

namespace cv {

int IsOnline = 0;
int LoginLock = 0;
std::array<std::string, 20> MOTD;
int motds = 0;

void ResetOnlineTables() {
  MOTD.fill("");
  motds = 0;
}

}  // namespace cv
