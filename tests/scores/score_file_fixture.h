// A fresh game folder for each score-file test, the score state reset around it, and the records
// the tests save and read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "scores/score_file.h"
#include "scores/score_record.h"
#include "scores/scores_service.h"
#include "scores/scrambler.h"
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

  // The file on disk as plain texts, in its order: the account ("name|password"), then each
  // record's text. Read here line by line, never through LoadScores, which would also make the run
  // forget what it last read or wrote and so hide every fault in what a save remembers. A line that
  // does not read back is the writer's fault and fails the test.
  static std::vector<std::string> ScoreFileTexts() {
    const std::vector<std::string> lines = GameFolder::ReadLines(kScoreFileName);
    std::vector<std::string> texts;
    for (size_t i = 0; i < lines.size(); ++i) {
      texts.push_back(Unscramble(lines[i], i == 0 ? RegKey : ""));
      EXPECT_NE(texts.back(), kScrambleFailed) << "line " << i + 1 << " of the score file";
    }
    return texts;
  }
  // The records of the file, as a reader gives them back.
  static std::vector<ScoreRef> RecordsInFile() {
    const std::vector<std::string> texts = ScoreFileTexts();
    std::vector<ScoreRef> records;
    for (size_t i = 1; i < texts.size(); ++i) {
      if (ScoreRef r = ReadScoreRecord(texts[i])) records.push_back(std::move(r));
    }
    return records;
  }

  GameFolder folder_{false};
};

}  // namespace cv::test
