// The choice of the folder that takes the program's writes. An empty choice keeps every path
// relative, so a program folder the player can write behaves exactly as it always has.
#include "engine/written_files.h"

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
  const std::string folder = plat::PlayerFolder(MakerName, GameName1 + " " + GameName2);
  // With no folder of the player's either, the writes fail quietly where they always went.
  if (folder.empty() || !plat::MakeFolder(folder + GameFolderName())) return;
  g_player_folder = folder;
}

std::string SettingsFilePath(const std::string& name) { return g_player_folder + name; }

std::string GameFilePath(const std::string& name) {
  return g_player_folder.empty() ? name : g_player_folder + GameFolderName() + name;
}

}  // namespace cv
