// The online score sync: the refresh states, the purge of the shown table's online records, the
// download and parsing of the table, the upload of the local best record, and the online table
// view. A refresh is spread over frames by the front end's RefreshState.
#pragma once

#include <functional>
#include <string>

#include "online/online_state.h"
#include "scores/score_record.h"

namespace cv {

// Online tab block, last two steps: the download while RefreshState is 2, then the wait for
// mouse button 1 to be up while it is 3.
void OnlineTableRefresh();
void OnlineReleaseWait();
// Every frame, after the online tab block: the online hiscore panel once logged in, then the
// purge of a requested refresh.
void OnlineTableViewStep();
void OnlinePurgeStep();

// The table id of the shown table in decimal.
std::string TableId();
// The upload's record text: eight fields, the marker between two "|", the thirty values.
std::string UploadRecordText(const Scores& record);
// Uploads ThisIsHigh, with the current credentials, when it holds a record.
void UploadLocalBest();
// Reads up to 30 records of an online table text into AltScores. Calls after_record once per
// record read, with it; returns the number read.
int ParseOnlineTable(const std::string& text,
                     const std::function<void(const ScoreRef&)>& after_record);
// The record of one pair of lines of the table text.
ScoreRef ReadOnlineRecord(const std::string& record_line, const std::string& values_line);

}  // namespace cv
