// The online tab's shared state. The tab is built in but switched off: IsOnline is 0.
#pragma once

#include <array>
#include <string>

namespace cv {

// The online switch. Nothing in the program sets it; only a test build switches the tab on.
extern int IsOnline;
// Set by a login attempt, cleared once mouse button 1 is up: one attempt per press of "Login".
extern int LoginLock;
// Message-of-the-day lines of the login reply, in slots 1 to 19, and their count.
extern std::array<std::string, 20> MOTD;
extern int motds;
// The login field with the keyboard focus (0 none, 1 user name, 2 password) is the front end's
// intextedit (frontend/front_end_state.h), which the login panel writes.

void ResetOnlineTables();

}  // namespace cv
