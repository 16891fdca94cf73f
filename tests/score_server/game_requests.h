// The request paths the game sends, built with the game's own scrambling and upload record, so
// the server is tested against exactly what the client puts on the wire.
#pragma once

#include <memory>
#include <string>

#include "engine/game_identity.h"
#include "online/online_refresh.h"
#include "scores/score_record.h"
#include "scores/scrambler.h"

namespace ku_score_server::test {

inline std::string Token(const std::string& name, const std::string& password) {
  return cv::Scramble(name + "|" + password, cv::RegKey);
}

inline std::string LoginPath(const std::string& name, const std::string& password) {
  return "/mervane/login.php?week=" + std::to_string(cv::GameWeek) +
         "&input=" + cv::Scramble(name + "|" + Token(name, password), "");
}

// A local record of the given score on the table of level and mode.
inline cv::Scores LocalRecord(int64_t score, const std::string& name, int level = 0,
                              int mode = 0) {
  cv::Scores r;
  r.Score = score;
  r.Name = name;
  r.Timestamp = 1000 + score;
  r.Level = level;
  r.GameMode = mode;
  r.Best[1] = static_cast<int32_t>(score / 10);
  return r;
}

inline std::string UploadPath(const std::string& name, const std::string& password,
                              const cv::Scores& record) {
  return "/mervane/scores.php?Week=" + std::to_string(cv::GameWeek) + "&Input=" +
         cv::Scramble(name + "|" + Token(name, password) + "|" + cv::UploadRecordText(record), "");
}

inline std::string TablePath(const std::string& id) {
  return "/mervane/tables/" + std::to_string(cv::GameWeek) + "/" + id + ".txt";
}

}  // namespace ku_score_server::test
