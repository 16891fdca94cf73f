// The screen of a save that waits for another copy of the game to finish saving: the background
// and a comment saying so, while the window goes on answering the desktop, and the way out of the
// wait for a player (or a system) that will not wait.
#pragma once

namespace cv {

// The one-line comment shown while a save waits for another copy of the game.
inline constexpr const char* kSaveWaitComment = "Waiting for another copy of the game to finish saving";

// One wait for a lock: Frame is called after every try that found the lock held.
class SaveWaitScreen {
 public:
  // Past this the wait shows, a frame about every kFrameMs.
  static constexpr int kShownAfterMs = 1000;
  static constexpr int kFrameMs = 100;

  // Takes the window's events (the window manager's ping is answered there), shows the wait once
  // it has lasted a second, and answers whether to go on waiting: not once a close request, Alt+F4
  // or a stop signal came, in this wait or an earlier one.
  bool Frame(int waited_ms);

 private:
  bool started_ = false;
  // F4 down as the wait began: the chord that brought the program to its closing, which asks
  // nothing more until it is let go.
  bool f4_held_from_before_ = false;
  int next_frame_ms_ = kShownAfterMs;
};

}  // namespace cv
