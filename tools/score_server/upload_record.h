// The upload record the game sends (39 fields joined by "|": the 8 record fields, the score
// marker, the 30 values), checked field by field and turned into the two lines of a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "score_store.h"

namespace ku_score_server {

// The ids of the tables a game can ask for, each mode + 100 * level + 1000 * flags of its
// selectors. The server takes uploads for these alone, and keeps only their replies in memory.
using GameTables = std::set<int>;
// This game has one mode and neither levels nor flags to choose: table 0 is all it names.
inline const GameTables kGameTables{0};
// At most this many tables for a later game, so that what is kept in memory stays bounded.
inline constexpr size_t kMaxGameTables = 1000;

// A list of table ids and ranges of them, such as "0,100-104" or "-3--1", into *tables; false
// with *why telling what is wrong when text is none, or names more than kMaxGameTables.
bool ReadGameTables(const std::string& text, GameTables* tables, std::string* why);

struct UploadedRecord {
  int table = 0;  // mode + 100 * level + 1000 * flags, as the game names its tables
  BestRecord best;
};

// The ranges of an uploaded record's selectors and score: each selector within its own, so that
// mode + 100 * level + 1000 * flags names one table alone, and a score the game can draw (it
// shows twelve digits).
inline constexpr int64_t kMaxMode = 99;
inline constexpr int64_t kMaxLevel = 9;
inline constexpr int64_t kMaxScore = 999'999'999'999;
// The longest record name a table keeps, in bytes.
inline constexpr size_t kMaxRecordNameLength = 64;

// The record in text, or false with *why telling the uploader what is wrong with it. Its name is
// kept as SafeRecordName makes it.
bool ParseUploadRecord(const std::string& text, UploadedRecord* out, std::string* why);

// name as a table line can hold it: its first kMaxRecordNameLength bytes, with each control
// character and each of "<", "|", CR and LF replaced by "_", as the game replaces the characters
// it will not send.
std::string SafeRecordName(const std::string& name);

// Whether text has a byte below 32 or DEL, which no name or line of the protocol may hold.
bool HasControlCharacter(const std::string& text);

// Whether text has a character that the game's reading of a table could take for markup or a
// separator: "<" (a reply holding "<head>" in any case is read as no table at all), "|" (the
// field separator) or a line break.
bool HasMarkupOrSeparator(const std::string& text);

}  // namespace ku_score_server
