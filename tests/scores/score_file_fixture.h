// A fresh game folder for each score-file test, the score state reset around it, and the records
// the tests save and read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "support/harness.h"

namespace cv::test {

class ScoreFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::ChangeDir(folder_.game()));
    ResetScoreState();
    GetUniqueKey();
  }
  void TearDown() override { ResetScoreState(); }

  static ScoreRef Record(const std::string& name, int64_t stamp, int64_t score = 10) {
    auto r = std::make_shared<Scores>();
    r->Name = name;
    r->Timestamp = stamp;
    r->Score = score;
    return r;
  }

  GameFolder folder_{false};
};

}  // namespace cv::test
