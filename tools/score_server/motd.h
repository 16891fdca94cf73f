// The message of the day that the score server sends after each accepted login, read from the
// operator's file and checked against what the game can show of it.
#pragma once

#include <cstddef>
#include <string>

namespace ku_score_server {

inline constexpr size_t kMaxMotdBytes = 4096;
// The game shows at most this many lines of the message.
inline constexpr size_t kMaxMotdLines = 19;

// The message from a file, CR bytes dropped and trailing line ends trimmed; false with *error
// set when the game would cut it short or the file cannot be read.
bool ReadMotd(const std::string& path, std::string* motd, std::string* error);

}  // namespace ku_score_server
