// Reading the message of the day: the game reads it as one "|"-separated field of the login
// answer, ends it at an empty line and shows at most kMaxMotdLines lines of it.
#include "motd.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ku_score_server {

bool ReadMotd(const std::string& path, std::string* motd, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string lines = text.str();
  std::erase(lines, '\r');
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  if (lines.size() > kMaxMotdBytes) {
    *error = path + " is longer than " + std::to_string(kMaxMotdBytes) + " bytes";
    return false;
  }
  // The game reads the message as one "|"-separated field of the login answer.
  if (lines.find('|') != std::string::npos) {
    *error = path + " holds a '|', which would cut the message short";
    return false;
  }
  if (lines.empty()) {
    *motd = lines;
    return true;
  }
  // The game's reply reading ends the message at an empty line and shows only 19 lines.
  size_t count = 0;
  for (size_t start = 0; start <= lines.size(); ++count) {
    const size_t end = std::min(lines.find('\n', start), lines.size());
    if (end == start) {
      *error = path + ": line " + std::to_string(count + 1) +
               " is empty, and the game would end the message there (a line holding a space"
               " shows as an empty row)";
      return false;
    }
    start = end + 1;
  }
  if (count > kMaxMotdLines) {
    *error = path + " has " + std::to_string(count) + " lines; the game shows at most " +
             std::to_string(kMaxMotdLines);
    return false;
  }
  *motd = lines;
  return true;
}

}  // namespace ku_score_server
