// Comments, the program's one-line notices at the lower left, and rising score pop-ups.
#pragma once

#include <list>
#include <memory>
#include <string>

namespace cv {

// A comment: its age in frames, its text, and a colour code the engine does not read.
struct ment {
  int tick = 0;
  std::string txt;
  int c = 0;
};

// A score pop-up: its points, place, frames left and colour.
struct ore {
  int n = 0;
  float x = 0, y = 0;
  int t = 0;
  int r = 0, g = 0, b = 0;
};

extern std::list<std::shared_ptr<ment>> comments;
extern std::list<std::shared_ptr<ore>> scoreget;
// The scroll of a game's view: score pop-ups are drawn this far left and up of their place.
extern float scrx, scry;

// Posts a comment: the frame service draws it at the lower left, the oldest at the bottom, yellow
// for a second and then dark, for 3 seconds (180 frames). c is kept but not read. Returns 0.
int AddComment(const std::string& text, int c);
// Adds points to score (engine/game_run.h) and shows them rising from (x, y) in colour (r, g, b),
// fading over 2 seconds (120 frames). Returns 0.
int Gimme(int points, int x, int y, int r, int g, int b);
// The score pop-up step of the frame service.
int DrawScores();
// The comment step of the frame service.
int DrawComments();

}  // namespace cv
