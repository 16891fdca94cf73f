// The choice of the folder that takes the program's writes. An empty choice keeps every path
// relative, so a program folder the player can write behaves exactly as it always has.
#include "engine/written_files.h"

#include <cstdio>

#include "engine/game_identity.h"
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
  return plat::FileType(game) != 2 || plat::FolderWritable(game);
}

}  // namespace

void ChooseWrittenFolder() {
  g_player_folder.clear();
  if (InstallWritable()) return;
  const std::string game = GameName1 + " " + GameName2;
  const std::string folder = plat::PlayerFolder(MakerName, game);
  std::string why;
  if (folder.empty()) {
    why = "no home folder: HOME is not set and the password database names none";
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

}  // namespace cv
