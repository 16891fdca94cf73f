#include "engine/game_module.h"
#include "game/kestrow_up.h"
#include "platform/system.h"

int main() {
  cv::plat::InstallStopSignals();
  return cv::RunProgram(cv::KestrowUp());
}
