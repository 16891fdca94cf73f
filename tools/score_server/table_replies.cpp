// The replies to table downloads, kept in memory and replaced after each write that changes a
// table, so that a download never waits on the database or behind hashes.
#include "score_server.h"

#include <cstdint>
#include <utility>

#include "http_message.h"

namespace ku_score_server {

namespace {

// A table id as the game writes it: an optional "-" and up to 10 digits, within 32 bits.
bool ReadTableId(const std::string& text, int* id) {
  const size_t digits_from = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() <= digits_from || text.size() - digits_from > 10) return false;
  for (size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const long long value = std::stoll(text);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *id = static_cast<int>(value);
  return true;
}

}  // namespace

bool ScoreServer::ReadTable(int table, std::string* reply) {
  bool failed = false;
  const std::vector<BestRecord> records = store_.Table(table, kMaxTableRecords, &failed);
  if (failed) return false;
  std::string body;
  for (const BestRecord& r : records) body += r.record_line + "\r\n" + r.values_line + "\r\n";
  *reply = records.empty() ? NotFoundPage() : Reply(200, body);
  return true;
}

void ScoreServer::RefreshTable(int table) {
  std::string reply;
  // The record is stored: only the download lags until the next write to the table.
  if (!ReadTable(table, &reply)) {
    Log("storage error while reading table " + std::to_string(table) + ": " + store_.LastError());
    return;
  }
  const std::lock_guard<std::mutex> lock(tables_mutex_);
  table_replies_[table] = std::move(reply);
}

std::string ScoreServer::TableReply(const std::string& id_text) {
  int id = 0;
  if (!ReadTableId(id_text, &id)) return NotFoundPage();
  const auto raw = raw_tables_.find(id);
  if (raw != raw_tables_.end()) return Reply(200, raw->second);
  const std::lock_guard<std::mutex> lock(tables_mutex_);
  // Only the game's tables are kept: any other id is answered as a table without records, which
  // the game reads as none.
  const auto kept = table_replies_.find(id);
  return kept == table_replies_.end() ? NotFoundPage() : kept->second;
}

}  // namespace ku_score_server
