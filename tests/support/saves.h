// What the tests write and ask beside the product's own calls: files put in place whole or not at
// all (SaveLines without its last resort), a folder made where there is none, and the save wait's
// way out as the tests read it. The program itself needs none of these.
#pragma once

#include <string>
#include <vector>

namespace cv::test {

// SaveLines without the last resort: the file is replaced whole or not at all. False (and the old
// file kept) on failure or refusal.
bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
bool WritePrivateLinesAtomically(const std::string& path, const std::vector<std::string>& lines);
// Creates a folder unless it exists; true when a folder of that name is there afterwards.
bool MakeFolder(const std::string& path);

// True once a save's wait was ended (or would be at once) by a request to quit: later saves of the
// run do not wait, and the closing screen waits for no key.
bool QuitAskedDuringSaveWait();
// Forgets it, as a new run starts.
void ForgetQuitAskedDuringSaveWait();

}  // namespace cv::test
