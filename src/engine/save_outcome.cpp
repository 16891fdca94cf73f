// The one place a save's result is turned into what is kept and what is said.
#include "engine/save_outcome.h"

#include <cerrno>
#include <cstring>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "platform/files.h"

namespace cv {

SaveOutcome SaveOutcome::WaitedOut(int waited_ms) {
  SaveOutcome outcome;
  outcome.kind = kWaitedOut;
  outcome.waited_ms = waited_ms;
  return outcome;
}

SaveOutcome SaveOutcome::LeftAlone(const FileFound& found) {
  SaveOutcome outcome;
  outcome.kind = kLeftAlone;
  outcome.found = found;
  return outcome;
}

// Replaced whole and rewritten in place both count as landed. The platform's result is stored in
// full because the log lines later take the path, the error or the kind of file found from it.
SaveOutcome SaveOutcome::Of(const plat::SaveResult& saved) {
  SaveOutcome outcome;
  outcome.saved = saved;
  switch (saved.saved) {
    case plat::Saved::kReplaced:
    case plat::Saved::kInPlace: outcome.kind = kLanded; break;
    case plat::Saved::kRefused: outcome.kind = kRefused; break;
    case plat::Saved::kNot: outcome.kind = kFailed; break;
  }
  return outcome;
}

namespace {

// Why the file does not hold this save, as one log line.
void LogWhyNotSaved(const SavedFile& file, const SaveOutcome& outcome) {
  const std::string name = plat::FileNameOf(file.path);
  switch (outcome.kind) {
    case SaveOutcome::kLanded: return;
    case SaveOutcome::kWaitedOut:
      // Rounds to the nearest second: 1499 ms is logged as 1 s and 1500 ms as 2 s.
      Debug("\tStopped waiting for another copy of the game to save " + name + " after " +
            std::to_string((outcome.waited_ms + 500) / 1000) + " s: the game was asked to quit");
      return;
    case SaveOutcome::kLeftAlone: LogLeftAlone(file.path, outcome.found); return;
    case SaveOutcome::kRefused:
      // A refusal is logged through the same call as a file left alone, with the kind the platform
      // found put into words.
      LogLeftAlone(file.path, {FileFound::kNotAFile, plat::FileKindText(outcome.saved.found)});
      return;
    case SaveOutcome::kFailed: {
      // A result that names no file falls back to the path worked out from file.path, and an error
      // of 0 becomes EIO, so that the line never gives a success text as its reason.
      const std::string where = outcome.saved.file.empty() ? plat::SavedFileOf(file.path) : outcome.saved.file;
      const int error = outcome.saved.error != 0 ? outcome.saved.error : EIO;
      Debug("\tCould not save " + name + " at " + plat::FullPath(where) + " (" + std::strerror(error) +
            "): it is left as it was");
      return;
    }
  }
}

}  // namespace

// A landed save ends early; any other outcome is logged, then the session's lines go to KeepSave,
// and the player's comment depends on where they ended up. The result is false even when the lines
// were kept, since the file itself still lacks them.
bool SettleSave(const SavedFile& file, const SaveOutcome& outcome, const SessionLines& session,
                const std::vector<KeptSave>& folded) {
  const std::string name = plat::FileNameOf(file.path);
  if (outcome.kind == SaveOutcome::kLanded) {
    LogWhereSaved(outcome.saved, file.path);
    // Only a landed save may remove these: until then, they may be the sole copy of what they
    // hold.
    RemoveKeptSaves(folded);
    return true;
  }
  LogWhyNotSaved(file, outcome);
  // session is called only on this path, and an empty list from it comes back as kNothingToKeep,
  // which is logged without a comment to the player.
  const KeptWhere kept = KeepSave(file.path, file.player_path, session());
  const std::string could_not = "Could not save " + name + ": your " + file.what;
  switch (kept.kind) {
    case KeptWhere::kNothingToKeep:
      Debug("\tThis run had nothing of its own to save in " + name + ": nothing is lost");
      break;
    case KeptWhere::kBeside:
    case KeptWhere::kInPlayerFolder:
      Debug("\tWhat this save of " + name + " holds is kept in " + kept.file + " until a save can bring it in");
      AddComment(could_not + (kept.kind == KeptWhere::kBeside
                                  ? " are kept beside it"
                                  : " are kept in " + plat::FolderOf(kept.file)),
                 1);
      break;
    case KeptWhere::kNowhere:
      Debug("\tWhat this save of " + name + " holds could not be kept anywhere: " + kept.why);
      AddComment(could_not + " could not be kept anywhere", 1);
      break;
  }
  return false;
}

}  // namespace cv
