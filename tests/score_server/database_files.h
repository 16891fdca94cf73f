// Reading what the score server leaves on disk, for tests: a file's bytes and mode, and the rows
// of a query on a database file, read through a connection of the test's own.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ku_score_server::test {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of the source tree (KU_SOURCE_DIR, which the test's runner sets), by its path below it.
inline std::string SourceFile(const std::string& relative) {
  const char* source = std::getenv("KU_SOURCE_DIR");
  return FileBytes(std::string(source != nullptr ? source : ".") + "/" + relative);
}

// The permission bits of path, -1 when it is not there.
inline int ModeOf(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<int>(s.st_mode & 0777) : -1;
}

// Rows of one query's first column, as text.
inline std::vector<std::string> Column(const std::string& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) return rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return rows;
}

}  // namespace ku_score_server::test
