// Cleaning of the stored online account texts. Replacing one character by one keeps the texts'
// lengths (the password field's mask relies on it) and makes a second cleaning change nothing.
#include "online/credential_cleaning.h"

#include "scores/score_file.h"

namespace cv {

std::string CleanCredential(std::string_view text) {
  std::string cleaned(text);
  for (char& c : cleaned) {
    if (kUnsafeCredentialChars.find(c) != std::string_view::npos) c = '_';
  }
  return cleaned;
}

void CleanCredentials() {
  RegName = CleanCredential(RegName);
  RegPass = CleanCredential(RegPass);
}

}  // namespace cv
