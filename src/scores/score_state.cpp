// Resets the score subsystem's globals to their start values.
#include "scores/scores_service.h"

#include "scores/badges.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scrambler.h"

namespace cv {

void ResetScoreState() {
  Highscores.clear();
  AltScores.clear();
  High = nullptr;
  HighTable.fill(nullptr);
  ThisIsHigh = nullptr;
  MyName = "Player";
  RegName.clear();
  RegPass.clear();
  GameUniqueKey.clear();
  Mybadges = 0;
  GameBadges = 16;
  BadgeT.fill(std::string());
  ForgetScoreFileSeen();
}

}  // namespace cv
