// The front end's loop and frame values that the online steps read, as an online test starts them.
#pragma once

#include "frontend/front_end_state.h"
#include "online/online_state.h"

namespace cv::test {

// On the online tab, the resting panel of a wide display, the first table, nobody logged in.
inline void ResetOnlineLoop() {
  FrontTab = 1;
  PanelX = 900;
  PanelWidth = 335;
  GameMode = GameLevel = GameFlags = 0;
  LoggedIn = LoginFailed = LastEdit = LoginLock = 0;
  RefreshState = RefreshUploads = 0;
  OnlineReply.clear();
}

}  // namespace cv::test
