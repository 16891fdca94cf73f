// The title screen's loop: it waits for the start mark, then runs front-end frames until Escape
// sets QuitFront. The loop state lives here; each section of a frame is in its own file.
#include <cstdint>

#include "engine/startup.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "frontend/title_screen.h"
#include "online/credential_cleaning.h"
#include "online/online_refresh.h"
#include "online/online_tab.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace cv {

int FrontTab = 0;
int SlideIn = 0;
int PanelWidth = 335;
int PanelX = 0;
int ClickLock = 0;
int StartDown = 0;
int StartLock = 0;
int EscapeLock = 0;
int QuitFront = 0;
int GameMode = 0;
int GameLevel = 0;
int GameFlags = 0;
int LoggedIn = 0;
int LoginFailed = 0;
int LastEdit = 0;
int RefreshState = 0;
int RefreshUploads = 0;
std::string OnlineReply;
int intextedit = 0;

void FrontEndFrame() {
  FrontBackground();
  // Before the tab panel, so nothing later in the frame shows, sends or saves an unsafe character.
  CleanCredentials();
  SlideInStep();
  TabPanel();
  if (intextedit == 0) TabSwitching();
  HiscoreSection();
  // Tab switching never chooses the online tab while the online switch is off, and the two steps
  // after it do nothing until a login has succeeded.
  if (FrontTab == TabOnline) OnlineTabSection();
  OnlineTableViewStep();
  OnlinePurgeStep();
  AboutSection();
  SettingsHint();
  if (MouseInput == 0) StartPrompt();
  if (MouseInput == 1) MouseStartPrompt();
  GameModeList();
  FrameEnd();
}

void RunTitleScreen(int32_t start_mark) {
  // The wait compares through the difference so that a mark taken just before the clock wraps
  // still ends it. It sleeps in 1 ms steps and keeps taking the window's events, so the window
  // stays responsive and a core is not spent spinning for up to 2.5 s.
  while (static_cast<int32_t>(static_cast<uint32_t>(MMillisecs()) -
                              static_cast<uint32_t>(start_mark)) < 0) {
    plat::PollSystem();
    plat::Delay(1);
  }
  FrontTab = TabHiscore;
  SlideIn = 0;
  while (QuitFront != 1) FrontEndFrame();
}

}  // namespace cv
