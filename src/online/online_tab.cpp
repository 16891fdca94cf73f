// The online tab's head, logged-in view and login panel. Everything is placed from the tab
// panel's left edge of the frame, so it slides in with the panel; the login panel is laid out
// upward from the bottom of the canvas.
#include "online/online_tab.h"

#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/shared_assets.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "online/credential_cleaning.h"
#include "online/online_refresh.h"
#include "online/score_requests.h"
#include "platform/input.h"
#include "platform/key_codes.h"
#include "scores/score_file.h"
#include "scores/scrambler.h"

namespace cv {

namespace {

constexpr int kFocusSound = 99;

// The credential token binds name and password with "|", so neither may hold one: a "|" typed
// into a field is not kept, and the stored pair always reads back as it was typed.
std::string WithoutBars(std::string text) {
  std::erase(text, '|');
  return text;
}

struct FieldLook {
  int focus;
  const char* label;
  int label_y;  // offsets above the canvas's bottom
  int text_y;
  bool cursor_late;  // the user name's cursor shows in the later part of each blink
};

void OneField(const FieldLook& f, const std::string& shown,
              std::string& edited) {
  const int x = PanelX;
  UseFont(1, 2);
  SetCol(0, 180, 255, 1);
  Text(x + 10, VScrh - f.label_y, f.label, 0, 0);

  const int32_t clock = MMillisecs();
  UseFont(1, 3);
  SetCol(255, 255, 0, 1);
  std::string cursor =
      (f.cursor_late ? clock % 750 >= 325 : clock % 750 < 325) ? "_" : "";
  if (intextedit == f.focus) {
    SetCol(100, 255, 100, 1);
    cursor = (f.cursor_late ? clock % 500 >= 250 : clock % 500 < 250) ? "_" : "";
  }
  const int fx = x + 20;
  const int fy = VScrh - f.text_y;
  const bool inside = Mousein(fx, fy, 200, 30) == 1;
  if (inside) {
    SetCol(100, 255, 255, 1);
    if (plat::MouseDown(1)) {
      intextedit = f.focus;
      plat::FlushKeys();
    }
  }
  Text(fx, fy, shown + cursor, 0, 0);
  if (intextedit == f.focus) {
    edited = WithoutBars(Inputter(edited));
    if (!inside && plat::MouseDown(1)) intextedit = 0;
  }
}

}  // namespace

void OnlineTabSection() {
  if (FrontTab != 1) return;
  OnlineTabHead();
  if (LoggedIn == 0) {
    LoginHelpText();
    LoginTextFields();
    LoginButton();
    LoginFocusKeys();
  }
  OnlineTableRefresh();
  OnlineReleaseWait();
}

void OnlineTabHead() {
  if (FrontTab != 1) return;
  AimGradR = 0;
  AimGradG = 1;
  AimGradB = 0.2f;
  const int centre = PanelX + PanelWidth / 2;
  Text(centre, 50, "Online", 1, 0);
  if (LoggedIn != 1) return;

  UseFont(1, 4);
  SetCol(255, 255, 255, 1);
  if (Mousein(PanelX, 120, PanelWidth, 50) == 1) {
    SetCol(0, 255, 255, 1);
    if (plat::MouseDown(1) && RefreshState == 0) RefreshState = 1;
  }
  Text(centre, 120, "Refresh Scores", 1, 0);

  SetCol(180, 180, 180, 1);
  UseFont(1, 2);
  int row = 150;
  const int last = motds;
  for (int n = 1; n <= last; ++n) {
    row += 20;
    if (n < 20 && !MOTD[static_cast<size_t>(n)].empty()) {
      Text(PanelX + 10, row, MOTD[static_cast<size_t>(n)], 0, 0);
    }
  }
}

std::string FailedLoginMessage() {
  std::string line = "WRONG PASSWORD";
  if (RegPass.size() < kMinCredentialLength) line = "PASSWORD TOO SHORT";
  if (RegName.size() < kMinCredentialLength) line = "USERNAME TOO SHORT";
  return line;
}

void LoginHelpText() {
  if (LoggedIn != 0) return;
  struct Row {
    int indent;
    const char* text;
  };
  static constexpr Row kRows[] = {{10, "If you're new.."},       {30, "Use a new name,"},
                                  {30, "and you'll be registered."}, {0, nullptr},
                                  {10, "If you're returning.."}, {30, "Simply log back in."},
                                  {0, nullptr},                  {10, "Use a password that's"},
                                  {30, "easy to remember!!"}};
  UseFont(1, 3);
  SetCol(255, 255, 255, 1);
  int y = VScrh - 542;
  for (size_t k = 0; k < std::size(kRows); ++k) {
    if (k == 4) SetCol(255, 255, 180, 1);
    if (k == 7) SetCol(180, 255, 255, 1);
    if (kRows[k].text != nullptr) Text(PanelX + kRows[k].indent, y, kRows[k].text, 0, 0);
    y += 30;
  }
  if (LoginFailed == 1) {
    y += 30;
    SetCol(255, 0, 0, 1);
    Text(PanelX + 10, y, FailedLoginMessage(), 0, 0);
  }
}

void LoginTextFields() {
  if (intextedit != LastEdit) {
    LastEdit = intextedit;
    PlaySFX(kFocusSound, 1.0f, 1.0f, 0.0f);
  }
  static constexpr FieldLook kName{1, "Username", 150, 120, true};
  static constexpr FieldLook kPass{2, "Password", 90, 60, false};
  OneField(kName, RegName, RegName);
  // The password never shows: one "*" per character, built before this frame's edit.
  const std::string mask(RegPass.size(), '*');
  OneField(kPass, mask, RegPass);
}

bool LoginAccepted(const std::string& answer) {
  return answer.starts_with("Password Correct") || answer.starts_with("Welcome!");
}

void ReadMessageOfTheDay(const std::string& answer) {
  const std::string message = SplitText(answer, "|", 2, 0);
  const std::vector<std::string> lines = SplitFields(message, '\n');
  motds = 0;
  for (int n = 1;; ++n) {
    const std::string& line = FieldOf(lines, n);
    const bool ends = line.empty() || line == kMissingField;
    if (!ends && motds < 19) MOTD[static_cast<size_t>(++motds)] = Trim(line);
    if (ends) break;
  }
}

void LoginAttempt() {
  // A character typed in this very frame has not met the frame's cleaning yet: clean first, so
  // the name and password the server registers are the ones the score file keeps.
  CleanCredentials();
  const std::string token = Scramble(RegName + "|" + RegPass, RegKey);
  const std::string message = Scramble(RegName + "|" + token, "");
  OnlineReply = ServerSend2(message);
  LoginFailed = 1;
  RefreshState = 0;
  if (!LoginAccepted(OnlineReply)) return;
  LoggedIn = 1;
  LoginFailed = 0;
  RefreshState = 1;
  ReadMessageOfTheDay(OnlineReply);
}

void LoginButton() {
  UseFont(1, 2);
  SetCol(255, 180, 0, 1);
  const bool held = plat::MouseDown(1);
  if (!held) LoginLock = 0;
  if (Mousein(PanelX + 50, VScrh - 30, 200, 30) == 1) {
    SetCol(0, 255, 255, 1);
    // One attempt per press: a held button would otherwise send the password every frame.
    if (held && LoginLock == 0) {
      LoginLock = 1;
      LoginAttempt();
    }
  }
  Text(PanelX + 70, VScrh - 30, "Login", 0, 0);
}

void LoginFocusKeys() {
  if (intextedit != 0 && plat::KeyHit(plat::kKeyEnter) > 0) intextedit = 0;
  if (intextedit == 1 && (plat::KeyHit(plat::kKeyDown) > 0 || plat::KeyHit(plat::kKeyTab) > 0)) intextedit = 2;
  if (intextedit == 2 && (plat::KeyHit(plat::kKeyUp) > 0 || plat::KeyHit(plat::kKeyTab) > 0)) intextedit = 1;
}

}  // namespace cv
