// The refresh of the shown online table. Replies are untrusted: the table text is cut into lines
// and fields once, only the first 60 lines are looked at, and every number is read with bounds.
#include "online/online_refresh.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "audio/sound_effects.h"
#include "engine/utilities.h"
#include "frontend/front_end_state.h"
#include "online/credential_cleaning.h"
#include "online/score_requests.h"
#include "platform/input.h"
#include "scores/hiscore_panel.h"
#include "scores/score_file.h"
#include "scores/scrambler.h"

namespace cv {

namespace {

constexpr int kRefreshSound = 99;
constexpr int kMaxTableRecords = 30;

// Leading blanks, an optional sign, then digits up to the first other character; no number
// reads as 0. Saturates instead of overflowing.
int64_t ReadNumber(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    const int digit = field[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

// A 32-bit field's absolute value.
int32_t ReadAbs32(const std::string& field) {
  int64_t v = ReadNumber(field);
  if (v < 0) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

bool IsShownOnline(const Scores& r) {
  return r.GameMode == -(GameMode + 1) && r.Level == GameLevel &&
         r.GameFlags == GameFlags;
}

}  // namespace

std::string TableId() {
  const int64_t id = int64_t{GameMode} + 100 * int64_t{GameLevel} +
                     1000 * int64_t{GameFlags};
  return std::to_string(static_cast<int32_t>(id));
}

ScoreRef ReadOnlineRecord(const std::string& record_line, const std::string& values_line) {
  auto record = std::make_shared<Scores>();
  const std::vector<std::string> f = SplitFields(record_line, '|');
  record->Score = ReadNumber(FieldOf(f, 1));
  record->Name = Trim(FieldOf(f, 2));
  record->Badges = ReadAbs32(FieldOf(f, 3));
  record->Timestamp = ReadNumber(FieldOf(f, 4));
  record->Level = ReadAbs32(FieldOf(f, 5));
  record->GameMode = -1 - ReadAbs32(FieldOf(f, 6));
  record->GameFlags = ReadAbs32(FieldOf(f, 7));
  record->Quit = ReadAbs32(FieldOf(f, 8));
  const std::vector<std::string> v = SplitFields(values_line, '|');
  for (int j = 1; j <= 30; ++j) record->Best[static_cast<size_t>(j)] = ReadAbs32(FieldOf(v, j));
  return record;
}

int ParseOnlineTable(const std::string& text,
                     const std::function<void(const ScoreRef&)>& after_record) {
  const std::vector<std::string> lines = SplitFields(text, '\n');
  int count = 0;
  for (int k = 1; k <= kMaxTableRecords; ++k) {
    const std::string& record_line = FieldOf(lines, 2 * k - 1);
    if (record_line.find('|') == std::string::npos) continue;
    ++count;
    ScoreRef record = ReadOnlineRecord(record_line, FieldOf(lines, 2 * k));
    AltScores.push_back(record);
    after_record(record);
  }
  return count;
}

std::string UploadRecordText(const Scores& r) {
  std::string text = std::to_string(r.Score) + "|" + r.Name + "|" + std::to_string(r.Badges) +
                     "|" + std::to_string(r.Timestamp) + "|" + std::to_string(r.Level) + "|" +
                     std::to_string(r.GameMode) + "|" + std::to_string(r.GameFlags) + "|" +
                     std::to_string(r.Quit) + "|" + ScoreRecordMarker();
  for (int j = 1; j <= 30; ++j) text += "|" + std::to_string(r.Best[static_cast<size_t>(j)]);
  return text;
}

void UploadLocalBest() {
  if (!ThisIsHigh) return;
  CleanCredentials();  // the token carries what the request's own cleaning will store
  const std::string token = Scramble(RegName + "|" + RegPass, RegKey);
  ServerSend(Scramble(RegName + "|" + token + "|" + UploadRecordText(*ThisIsHigh), ""));
}

void OnlineTableRefresh() {
  if (FrontTab != 1 || RefreshState != 2) return;
  PlaySFX(kRefreshSound, 0.5f, 1.0f, 0.0f);
  OnlineReply = ServerGet(TableId());
  if (Upper(OnlineReply).find("<HEAD>") != std::string::npos) {
    if (ThisIsHigh) {
      ++RefreshUploads;
      UploadLocalBest();
    }
  } else {
    // The local best goes up when it would place in the table: at the first downloaded record it
    // matches or beats, or when the table is not full.
    const int count = ParseOnlineTable(OnlineReply, [&](const ScoreRef& record) {
      if (RefreshUploads == 0 && ThisIsHigh && ThisIsHigh->Score >= record->Score) {
        ++RefreshUploads;
        UploadLocalBest();
      }
    });
    if (count < kMaxTableRecords && RefreshUploads == 0 && ThisIsHigh) {
      ++RefreshUploads;
      UploadLocalBest();
    }
    SortScores(Highscores);
    SortScores(AltScores);
  }
  PlaySFX(kRefreshSound, 1.0f, 1.0f, 0.0f);
  RefreshState = 3;
}

void OnlineReleaseWait() {
  if (RefreshState == 3 && !plat::MouseDown(1)) {
    RefreshState = 0;
    RefreshUploads = 0;
  }
}

void OnlineTableViewStep() {
  if (LoggedIn != 1) return;
  AltGraph(PanelX, PanelWidth, -(GameMode + 1), GameLevel,
           GameFlags, FrontTab == 1 ? 1 : 0);
}

void OnlinePurgeStep() {
  if (RefreshState != 1) return;
  for (auto it = AltScores.begin(); it != AltScores.end();) {
    High = *it;
    if (IsShownOnline(**it)) {
      it = AltScores.erase(it);
    } else {
      ++it;
    }
  }
  RefreshState = 2;
}

}  // namespace cv
