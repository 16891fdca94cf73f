// The title screen's loop state, shared by the sections of one frame and kept from frame to
// frame, and the sections themselves in the order the frame runs them. Each section is its own
// function so that a test can run one alone on a state it sets up.
#pragma once

#include <string>

namespace cv {

// Tabs of the tab panel.
inline constexpr int TabHiscore = 0;
inline constexpr int TabOnline = 1;
inline constexpr int TabAbout = 2;
// The slide-in step at which the title screen stands in place.
inline constexpr int kSlideInDone = 32;

extern int FrontTab;    // the tab shown
extern int SlideIn;     // 0 to 32; every sliding element is offset by its step times 32 - SlideIn
extern int PanelWidth;  // set every frame by the tab panel before anything reads it
extern int PanelX;
extern int ClickLock;   // one tab switch or mode-list click per press
extern int StartDown;   // a start input was held at the last poll
extern int StartLock;   // start inputs and mode steps are ignored while set
extern int EscapeLock;  // Escape quits only while clear
extern int QuitFront;   // ends the loop at the frame's end
// The score-table selectors, stepped by the game-mode list and copied into every new record.
extern int GameMode;
extern int GameLevel;
extern int GameFlags;
// The online tab's loop state; nothing touches it while the online switch is off.
extern int LoggedIn;
extern int LoginFailed;
extern int LastEdit;
extern int RefreshState;
extern int RefreshUploads;
extern std::string OnlineReply;
// The login field with the keyboard focus (0 none, 1 user name, 2 password). The login panel is
// its only writer, and it runs only on the online tab, so with the online switch off it stays 0.
extern int intextedit;

// The sections of one front-end frame, in frame order.
void FrontBackground();   // clear, gradient and the three parallax background pairs
void SlideInStep();       // SlideIn + 1 while below 32
void TabPanel();          // panel body, header strip and tab titles; sets PanelWidth and PanelX
void TabSwitching();      // digit keys, F1 to F3 and clicks on the tab strips
void HiscoreSection();    // the hiscore panel (shown on its tab) and its title
void AboutSection();      // title and credit lines on the about tab
void SettingsHint();      // the four lines at the top left
void StartPrompt();       // keyboard and joystick start prompt, start test, game, poll
void MouseStartPrompt();  // the same for mouse input
void GameModeList();      // the "Start" entry, clicked or stepped with up and down
void FrameEnd();          // click-latch release, logo, frame service, Escape test

// The start sequence that both start prompts share; move_pointer is the keyboard prompt's step
// that parks the pointer in the canvas's bottom-right corner.
void StartGame(bool move_pointer);

// One whole front-end frame, every section in order.
void FrontEndFrame();

}  // namespace cv
