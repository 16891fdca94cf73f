#include "engine/startup.h"
#include "platform/system.h"

int main() {
  cv::plat::InstallStopSignals();
  return cv::RunProgram();
}
