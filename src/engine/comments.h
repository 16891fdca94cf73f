// Comments, the program's one-line notices at the lower left, and rising score pop-ups.
#pragma once

#include <list>
#include <memory>
#include <string>

namespace cv {

struct ment {
  int tick = 0;
  std::string txt;
  int c = 0;
};

struct ore {
  int n = 0;
  float x = 0, y = 0;
  int t = 0;
  int r = 0, g = 0, b = 0;
};

extern std::list<std::shared_ptr<ment>> comments;
extern std::list<std::shared_ptr<ore>> scoreget;
extern float scrx, scry;

int AddComment(const std::string& text, int c);
int Gimme(int points, int x, int y, int r, int g, int b);
int DrawScores();
// The comment step of the frame service.
int DrawComments();

}  // namespace cv
