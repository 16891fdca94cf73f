// The choice of the folder that takes the program's writes. An empty choice keeps every path
// relative, so a program folder the player can write behaves exactly as it always has.
#include "engine/written_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/debug_log.h"
#include "engine/game_identity.h"
#include "engine/save_wait_screen.h"
#include "engine/utilities.h"
#include "platform/files.h"

namespace cv {

namespace {

std::string g_player_folder;

// The install is only usable as is when both folders the program writes into take new files; a
// game folder that is missing is left to start-up's own handling of it.
bool InstallWritable() {
  if (!plat::FolderWritable(plat::CurrentDir())) return false;
  const std::string game = GameFolderName();
  return plat::KindOf(game) != plat::FileKind::kFolder || plat::FolderWritable(game);
}

}  // namespace

void ChooseWrittenFolder() {
  g_player_folder.clear();
  if (InstallWritable()) return;
  const std::string game = GameName1 + " " + GameName2;
  std::string home;
  const std::string folder = plat::PlayerFolder(MakerName, game, &home);
  std::string why;
  if (folder.empty()) {
    why = "no home folder: HOME is not set and the password database names none";
  } else if (!home.empty() && plat::KindOf(home) == plat::FileKind::kNothing) {
    // A home that is not there is a mistyped HOME or an account without one: making it would
    // leave a tree of folders where nobody looks.
    why = home + ": " + std::strerror(ENOENT);
  } else if (plat::MakeFolders(folder + GameFolderName(), &why)) {
    g_player_folder = folder;
    return;
  }
  // The writes still go where they always went, and fail there; the log cannot be written
  // either, so the player hears of it here or not at all.
  const std::string where = folder.empty() ? "" : " at " + folder;
  std::fprintf(stderr, "%s: cannot make a folder for settings and scores%s (%s); they will not be kept\n",
               game.c_str(), where.c_str(), why.c_str());
}

std::string SettingsFilePath(const std::string& name) { return g_player_folder + name; }

std::string GameFilePath(const std::string& name) {
  return g_player_folder.empty() ? name : g_player_folder + GameFolderName() + name;
}

namespace {

std::string PlayerFolderNow() {
  if (!g_player_folder.empty()) return g_player_folder;
  return plat::PlayerFolder(MakerName, GameName1 + " " + GameName2);
}

}  // namespace

std::string PlayerSettingsFilePath(const std::string& name) {
  const std::string folder = PlayerFolderNow();
  return folder.empty() ? "" : folder + name;
}

std::string PlayerGameFilePath(const std::string& name) {
  const std::string folder = PlayerFolderNow();
  return folder.empty() ? "" : folder + GameFolderName() + name;
}


std::string SaveSideBase(const std::string& path) {
  const std::string file = plat::SavedFileOf(path);
  if (file == path) return path;
  // Beside the link's target only where a save could write it: a link to a device or a FIFO (a
  // link to /dev/null is a common way to keep nothing) must not make files beside the system's.
  const plat::FileKind kind = plat::KindOf(file);
  return kind == plat::FileKind::kNothing || kind == plat::FileKind::kFile ? file : path;
}

plat::FileLock LockForSave(const std::string& path) {
  SaveWaitScreen wait;
  plat::FileLock lock(SaveSideBase(path) + ".lock", [&wait](int waited_ms) { return wait.Frame(waited_ms); });
  const std::string waited = std::to_string((lock.WaitedMs() + 500) / 1000) + " s";
  // A wait given up is the save's result, and said where every result is (save_outcome.h).
  if (lock.outcome() != plat::FileLock::Outcome::kGivenUp && lock.WaitedMs() >= SaveWaitScreen::kShownAfterMs) {
    Debug("	Waited " + waited + " for another copy of the game to save " + plat::FileNameOf(path));
  }
  return lock;
}

FileFound FoundBy(const plat::TextReader& in) {
  using Found = plat::TextReader::Found;
  switch (in.found()) {
    case Found::kFile:
      if (in.StoppedEarly()) return {FileFound::kReadInPart, ""};
      return {FileFound::kFile, ""};
    case Found::kNothing: return {FileFound::kNothing, ""};
    case Found::kUnreadable: return {FileFound::kUnreadable, in.problem()};
    case Found::kNotAFile: return {FileFound::kNotAFile, in.problem()};
  }
  return {FileFound::kUnreadable, in.problem()};
}

bool MayReplace(const FileFound& found) { return found.kind == FileFound::kFile || found.kind == FileFound::kNothing; }

void LogLeftAlone(const std::string& path, const FileFound& found) {
  const std::string file = plat::FullPath(plat::SavedFileOf(path));
  if (found.kind == FileFound::kUnreadable) {
    Debug("\tCould not read " + file + " (" + found.problem + "): it is left as it is");
  } else if (found.kind == FileFound::kReadInPart) {
    Debug("\tCould not read " + file + " whole (it is larger than " +
          std::to_string(plat::TextReader::kDefaultMaxBytes >> 20) + " MiB): it is left as it is");
  } else {
    Debug("\tCould not save " + plat::FileNameOf(path) + ": " + file + " is " + found.problem +
          ", not a file, and is left as it is");
  }
}

void LogWhereSaved(const plat::SaveResult& saved, const std::string& path) {
  if (saved.saved != plat::Saved::kInPlace) return;
  const char* const why = plat::NoRoomForANewFile(saved.in_place_because) ? "the disk has no room for a new file"
                                                                           : "its folder takes no new file";
  Debug("	" + plat::FileNameOf(path) + " saved in place at " + plat::FullPath(saved.file) + ": " + why);
}

}  // namespace cv
