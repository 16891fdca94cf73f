// Cleaning of the stored online account texts: characters that the score server's query strings
// and the score file's token cannot carry safely are turned into "_" before anything uses them.
#pragma once

#include <string>
#include <string_view>

namespace cv {

// The characters that never stay in RegName or RegPass, in the order they are replaced.
inline constexpr std::string_view kUnsafeCredentialChars = "*\"'-+&?{}[]~#\\/:;";

// The text with every unsafe character replaced by "_"; its length and every other character
// stay as they are.
std::string CleanCredential(std::string_view text);

// Cleans RegName, then RegPass, in place. The title screen runs it at the start of every frame.
void CleanCredentials();

}  // namespace cv
