// Kept saves: what a save would have written, put in a file of this copy's own beside the file when
// the file itself could not be written (the player quit while another copy held the lock, or the
// file is there but cannot be read, or is no plain file), so that nothing of the session is lost.
// The next start reads them back, and the next save of any copy, holding the lock, folds them into
// the file and removes them.
//
// A kept file is named "<file>.<pid>-<random>.kept" beside the place a save takes its lock
// (SaveSideBase), made exclusively as the temporary files are; it holds the lines in the file's
// own format, so it shows nothing the file would not.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cv {

struct KeptSave {
  std::string path;
  std::vector<std::string> lines;
};

// The kept saves of the file at path that can be read, oldest first, lines cut at max_line_length
// (a line cut so is left out). One that cannot be read, or that is no plain file, is left out and
// left alone.
std::vector<KeptSave> ReadKeptSaves(const std::string& path, size_t max_line_length);
// Puts the lines into this copy's own kept file for path (made the first time, replaced whole
// after), and says in the log where they went, or that they could not be kept. False when not kept.
bool KeepSave(const std::string& path, const std::vector<std::string>& lines);
// Removes kept saves once the file holds what they held; this copy's own among them is forgotten.
void RemoveKeptSaves(const std::vector<KeptSave>& folded);
// Forgets this copy's own kept files (they stay on disk), as at start-up.
void ForgetOwnKeptSaves();

}  // namespace cv
