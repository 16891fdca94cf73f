// The debug log "Debug.txt": one 8-bit line ended by CR LF per call, no time stamp, no framing.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// Creates the log in the current folder, replacing an old one. When it cannot be created,
// Debug writes nothing.
void OpenDebugLog(const std::string& path);
void CloseDebugLog();
bool DebugLogOpen();

// Appends one line to the log. The result is always 0.
int Debug(std::string_view text);

}  // namespace cv
