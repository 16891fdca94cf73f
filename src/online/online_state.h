// The online tab's shared state. The tab is built in but switched off: IsOnline is 0.
#pragma once

#include <array>
#include <string>

namespace cv {

inline constexpr int IsOnline = 0;
// Message-of-the-day lines of the login reply, in slots 1 to 19, and their count.
extern std::array<std::string, 20> MOTD;
extern int motds;
// The login field with the keyboard focus (0 none, 1 user name, 2 password) is the front end's
// intextedit (frontend/front_end_state.h), which the login panel writes.

// The online side's part of the front-end loop's state, as the steps below take it; the
// argument-free sections of online_sections.h run them on the front end's own variables.
struct OnlineLoop {
  int LoggedIn = 0;
  int LoginFailed = 0;
  int LastEdit = 0;
  // 0 idle, 1 refresh requested, 2 purged and download due, 3 done until mouse button 1 is up.
  int RefreshState = 0;
  int RefreshUploads = 0;
  std::string OnlineReply;
};

// What the online steps read of the front-end frame.
struct OnlineFrame {
  int FrontTab = 0;
  int PanelX = 0;
  int PanelWidth = 0;
  int GameMode = 0;
  int GameLevel = 0;
  int GameFlags = 0;
};

void ResetOnlineTables();

}  // namespace cv
