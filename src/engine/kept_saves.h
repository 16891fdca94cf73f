// Kept saves: what a save would have written of its copy's own session, put in a file of this
// copy's own when the file itself could not take it (the player quit while another copy held the
// lock, the file could not be read whole, is no plain file, or could not be replaced), so that
// nothing of the session is lost. It goes beside the file, else into the player's own folder. The
// next start reads them back, and the next save of any copy, holding the lock, folds them into the
// file and removes them.
//
// A kept file is named "<file>.<pid>-<random>.kept" beside the place a save takes its lock
// (SaveSideBase), made exclusively as the temporary files are; it holds lines in the file's own
// format, so it shows nothing the file would not. Only plain files of this user's own with mode
// 0600 are ever read or removed: a folder others can write to may hold anything under that name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cv {

struct KeptSave {
  std::string path;
  std::vector<std::string> lines;
  // Made by this copy in this run: what it holds is in this run's tables already.
  bool own = false;
};

// The kept saves of the file at path, and of the same file in the player's own folder
// (player_path, empty for none), that can be read whole, oldest first, lines cut at
// max_line_length (a file with a line cut so is left out). One that cannot be read whole, is no
// plain file, or is not this user's own with mode 0600 is left out and left alone.
std::vector<KeptSave> ReadKeptSaves(const std::string& path, const std::string& player_path, size_t max_line_length);

// Where KeepSave put the lines.
struct KeptWhere {
  enum Kind {
    kNothingToKeep,   // no lines: nothing of the session was lost
    kBeside,          // beside the file
    kInPlayerFolder,  // in the player's own folder
    kNowhere,         // neither could take them: why says what each said
  } kind = kNowhere;
  std::string file;  // the kept file, in full
  std::string why;
};
// Puts the lines into this copy's own kept file for path (made the first time, replaced whole
// after, so the lines must hold all this copy kept of it before): beside the file, else in the
// player's own folder, made for it where missing. A kept file that cannot be replaced stays as it
// was. Logs nothing: the save's result says where (save_outcome.h).
KeptWhere KeepSave(const std::string& path, const std::string& player_path, const std::vector<std::string>& lines);
// Removes kept saves once the file holds what they held; this copy's own among them is forgotten.
void RemoveKeptSaves(const std::vector<KeptSave>& folded);
// Forgets this copy's own kept files (they stay on disk), as at start-up; with a list, only those:
// what they hold was read back into this run's tables, so a later keep makes a file of its own.
void ForgetOwnKeptSaves();
void ForgetOwnKeptSaves(const std::vector<KeptSave>& read_back);

}  // namespace cv
