// Comments and score pop-ups: posted from anywhere, drawn and aged once per frame by the frame
// service, removed when their time is up.
#include "engine/comments.h"

#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/game_run.h"
#include "engine/shared_assets.h"
#include "platform/draw.h"

namespace cv {

// Posting appends to a list, and drawing ages and erases its entries, so lifetimes count draw
// calls, not clock time: an extra draw in a frame shortens them.
std::list<std::shared_ptr<ment>> comments;
std::list<std::shared_ptr<ore>> scoreget;
float scrx = 0, scry = 0;

int AddComment(const std::string& text, int c) {
  auto comment = std::make_shared<ment>();
  comment->txt = text;
  comment->c = c;
  comments.push_back(std::move(comment));
  return 0;
}

int Gimme(int points, int x, int y, int r, int g, int b) {
  // The score changes at once; the pop-up only displays the amount.
  score += points;
  auto popup = std::make_shared<ore>();
  popup->n = points;
  popup->x = static_cast<float>(x);
  popup->y = static_cast<float>(y);
  popup->t = 120;
  popup->r = r;
  popup->g = g;
  popup->b = b;
  scoreget.push_back(std::move(popup));
  return 0;
}

int DrawScores() {
  plat::SetFont(Font[3]);
  ResetDraw();
  for (auto it = scoreget.begin(); it != scoreget.end();) {
    ore& popup = **it;
    popup.t -= 1;
    // Over its 120 draws a pop-up rises 120 * 0.25 = 30 units, while its alpha falls from 119/120
    // to 0 on the last.
    popup.y -= 0.25f;
    SetCol(static_cast<float>(popup.r), static_cast<float>(popup.g), static_cast<float>(popup.b),
           static_cast<float>(popup.t) / 120.0f);
    Text(static_cast<int>(popup.x - scrx), static_cast<int>(popup.y - scry), std::to_string(popup.n), 1, 1);
    it = popup.t == 0 ? scoreget.erase(it) : std::next(it);
  }
  return 0;
}

int DrawComments() {
  int y = VScrh - 16;
  SetSize(1, 1);
  plat::SetFont(Font[3]);
  for (auto it = comments.begin(); it != comments.end();) {
    ment& comment = **it;
    // Counted before the test, so draws 1 to 59 are yellow and 60 to 180 dark.
    comment.tick += 1;
    const bool fresh = comment.tick < 60;
    if (fresh) SetCol(255, 255, 0, 0.7f);
    else SetCol(0, 0, 0, 0.7f);
    plat::DrawRect(0, static_cast<float>(y), static_cast<float>(plat::TextWidth(comment.txt)),
                   static_cast<float>(plat::TextHeight()));
    if (fresh) SetCol(0, 0, 0, 1);
    else SetCol(255, 255, 255, 1);
    Text(0, y, comment.txt, 0, 0);
    // With VScrh at 960 the rows sit at 944, 930, 916 and so on up; once the oldest goes, the
    // others drop a row on the next draw.
    y -= 14;
    it = comment.tick == 180 ? comments.erase(it) : std::next(it);
  }
  return 0;
}

}  // namespace cv
