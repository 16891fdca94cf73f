// What became of a save, said in one place. Every save of a file the program keeps between runs
// (the settings, the scores) ends by handing its result to SettleSave: the file put in place, or
// a wait for another copy given up, a file left alone since it could not be read whole or is no
// plain file, a save refused, a save that failed. What did not land is kept (kept_saves.h), and the
// log and a comment say why and where it went, or plainly that it could not be kept anywhere; a
// result that landed removes the kept saves it brought in. A new way for a save to fail is a new
// SaveOutcome, never a new branch in the saves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/kept_saves.h"
#include "engine/written_files.h"
#include "platform/files.h"

namespace cv {

// A file a save writes, as its player hears of it.
struct SavedFile {
  std::string path;         // as the save writes it
  std::string player_path;  // the same file in the player's own folder; empty for none
  std::string what;         // what it holds, for the player: "scores", "settings"
};

struct SaveOutcome {
  enum Kind {
    kLanded,     // the file holds it, replaced whole or rewritten in place (saved says which)
    kWaitedOut,  // the game was asked to quit while another copy held the lock
    kLeftAlone,  // what is there could not be read whole, or is no plain file (found says which)
    kRefused,    // the save found no regular file in its place (saved.found says what)
    kFailed,     // the file could not be put in place (saved.error says why)
  } kind = kFailed;
  plat::SaveResult saved;
  FileFound found;
  int waited_ms = 0;

  static SaveOutcome WaitedOut(int waited_ms);
  static SaveOutcome LeftAlone(const FileFound& found);
  // From what the platform's save did.
  static SaveOutcome Of(const plat::SaveResult& saved);
};

// What this copy's own session adds to the file, as lines in the file's format (none when it added
// nothing); asked only when the save did not land.
using SessionLines = std::function<std::vector<std::string>()>;

// Settles a save of file: on landing logs where it went (when not as usual) and removes the kept
// saves folded into it; otherwise keeps the session's lines and says why and where. True when it
// landed.
bool SettleSave(const SavedFile& file, const SaveOutcome& outcome, const SessionLines& session,
                const std::vector<KeptSave>& folded = {});

}  // namespace cv
