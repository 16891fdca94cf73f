// The upload record the game sends (39 fields joined by "|": the 8 record fields, the score
// marker, the 30 values), checked field by field and turned into the two lines of a table.
#pragma once

#include <string>

#include "score_store.h"

namespace ku_score_server {

struct UploadedRecord {
  int table = 0;  // mode + 100 * level + 1000 * flags, as the game names its tables
  BestRecord best;
};

// The record in text, or false with *why telling the uploader what is wrong with it.
bool ParseUploadRecord(const std::string& text, UploadedRecord* out, std::string* why);

// Whether text has a byte below 32 or DEL, which no name or line of the protocol may hold.
bool HasControlCharacter(const std::string& text);

// Whether text has a character that the game's reading of a table could take for markup or a
// separator: "<" (a reply holding "<head>" in any case is read as no table at all), "|" (the
// field separator) or a line break.
bool HasMarkupOrSeparator(const std::string& text);

}  // namespace ku_score_server
