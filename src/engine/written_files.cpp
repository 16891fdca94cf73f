// The choice of the folder that takes the program's writes. An empty choice keeps every path
// relative, so a program folder the player can write behaves exactly as it always has.
#include "engine/written_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/drawing.h"
#include "engine/game_identity.h"
#include "engine/utilities.h"
#include "platform/display.h"
#include "platform/files.h"

namespace cv {

namespace {

std::string g_player_folder;

// The install is only usable as is when both folders the program writes into take new files; a
// game folder that is missing is left to start-up's own handling of it.
bool InstallWritable() {
  if (!plat::FolderWritable(plat::CurrentDir())) return false;
  const std::string game = GameFolderName();
  return plat::FileType(game) != 2 || plat::FolderWritable(game);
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
  } else if (!home.empty() && plat::FileType(home) == 0) {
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

// The name as the player finds it: relative names are taken from the current folder.
std::string FullPath(const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : plat::CurrentDir() + path;
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The wait's comment, kept fresh for as long as the wait lasts; it ages as any other afterwards.
std::weak_ptr<ment> g_wait_comment;

void ShowSaveWaiting() {
  std::shared_ptr<ment> comment = g_wait_comment.lock();
  if (comment == nullptr || comment->tick >= 180) {
    AddComment(kSaveWaitComment, 0);
    comment = comments.back();
    g_wait_comment = comment;
  }
  comment->tick = 0;
  if (!plat::DisplayOpen()) return;
  // The screen that called the save draws nothing meanwhile: the background and the comments
  // stand in for it.
  CLS3d(1);
  AddGradient();
  DrawComments();
  plat::Present(false);
}

}  // namespace

plat::FileLock LockForSave(const std::string& path) {
  plat::FileLock lock(path + ".lock", -1, [](int) { ShowSaveWaiting(); });
  if (lock.WaitedMs() >= plat::FileLock::kLockWaitShownMs) {
    Debug("	Waited " + std::to_string((lock.WaitedMs() + 500) / 1000) + " s for another copy of the game to save " +
          FileName(path));
  }
  return lock;
}

void LogWhereSaved(const plat::SaveResult& saved, const std::string& path) {
  if (saved.saved != plat::Saved::kInPlace) return;
  const char* const why = plat::NoRoomForANewFile(saved.in_place_because) ? "the disk has no room for a new file"
                                                                           : "its folder takes no new file";
  Debug("	" + FileName(path) + " saved in place at " + FullPath(saved.file) + ": " + why);
}

}  // namespace cv
