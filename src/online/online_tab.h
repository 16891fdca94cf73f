// The online tab: its head and logged-in view, the login panel (help text, failed-login line,
// the two text fields, the "Login" button and its request, the focus keys) and the message of the
// day. Each function is one stretch of the front-end frame; OnlineTabSection runs them in order.
#pragma once

#include <string>

#include "online/online_state.h"

namespace cv {

// The whole online tab block, run by the front end after the hiscore panel: nothing unless the
// online tab is shown; then the head, the login panel while not logged in, and the table refresh
// with its release wait.
void OnlineTabSection();

// The parts of the block, in frame order.
void OnlineTabHead();
void LoginHelpText();
void LoginTextFields();
void LoginButton();
void LoginFocusKeys();

// The failed-login line's message for the credentials as they stand.
std::string FailedLoginMessage();
// One login attempt with the stored credentials.
void LoginAttempt();
// Whether a login answer is accepted.
bool LoginAccepted(const std::string& answer);
// Fills MOTD and motds from an accepted answer.
void ReadMessageOfTheDay(const std::string& answer);

}  // namespace cv
