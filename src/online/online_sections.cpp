// The argument-free online sections: each copies the front end's loop variables into the online
// steps' state, runs the step and copies the state back, so the steps themselves stay testable on
// a state of a test's own.
#include "online/online_sections.h"

#include "frontend/front_end_state.h"
#include "game/game_state.h"
#include "online/online_refresh.h"
#include "online/online_tab.h"

namespace cv {

namespace {

OnlineLoop TakeLoop() {
  OnlineLoop loop;
  loop.LoggedIn = LoggedIn;
  loop.LoginFailed = LoginFailed;
  loop.LastEdit = LastEdit;
  loop.RefreshState = RefreshState;
  loop.RefreshUploads = RefreshUploads;
  loop.OnlineReply = std::move(OnlineReply);
  return loop;
}

void GiveLoop(OnlineLoop& loop) {
  LoggedIn = loop.LoggedIn;
  LoginFailed = loop.LoginFailed;
  LastEdit = loop.LastEdit;
  RefreshState = loop.RefreshState;
  RefreshUploads = loop.RefreshUploads;
  OnlineReply = std::move(loop.OnlineReply);
}

OnlineFrame ThisFrame() {
  OnlineFrame frame;
  frame.FrontTab = FrontTab;
  frame.PanelX = PanelX;
  frame.PanelWidth = PanelWidth;
  frame.GameMode = GameMode;
  frame.GameLevel = GameLevel;
  frame.GameFlags = GameFlags;
  return frame;
}

}  // namespace

void OnlineTabSection() {
  OnlineLoop loop = TakeLoop();
  OnlineTabSection(loop, ThisFrame());
  GiveLoop(loop);
}

void OnlineTableViewStep() {
  OnlineLoop loop = TakeLoop();
  OnlineTableViewStep(loop, ThisFrame());
  GiveLoop(loop);
}

void OnlinePurgeStep() {
  OnlineLoop loop = TakeLoop();
  OnlinePurgeStep(loop, ThisFrame());
  GiveLoop(loop);
}

}  // namespace cv
