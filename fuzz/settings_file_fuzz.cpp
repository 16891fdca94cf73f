// libFuzzer target over the settings file reader. The first byte picks the audio driver list the
// reader matches names against; the rest is "Setup.ini". From the start-up defaults the file is
// read (with the driver chosen as a start chooses it when the file names none), written back with
// SaveIni and read again from the defaults, as the next start would: the two readings must hold
// the same settings. Only bindings above 0 are written, so a binding the
// file set to 0 may come back as its default.
#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/settings_file.h"
#include "engine/utilities.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace {

struct Settings {
  std::array<int, 100> options;
  std::array<int, 101> keys;
};

// The values start-up stores before it reads the file.
void StoreDefaults() {
  cv::Options.fill(0);
  cv::Options[cv::OptWidth] = 800;
  cv::Options[cv::OptHeight] = 600;
  cv::Options[cv::OptMaster] = cv::Options[cv::OptSound] = cv::Options[cv::OptMusic] = 50;
  cv::SetDefaultBindings();
}

Settings ReadFromDefaults(const std::string& settings_folder) {
  StoreDefaults();
  cv::plat::ChangeDir(settings_folder);
  cv::ChooseAudioDriver(cv::LoadIni());
  return {cv::Options, cv::KeyV};
}

bool SameSettings(const Settings& first, const Settings& again, const Settings& defaults) {
  if (first.options != again.options) return false;
  for (size_t i = 0; i < first.keys.size(); ++i) {
    const int key = first.keys[i];
    const bool kept = again.keys[i] == key || (key == 0 && again.keys[i] == defaults.keys[i]);
    if (!kept) return false;
  }
  return true;
}

const std::vector<std::string>& DriverList(uint8_t pick) {
  static const std::vector<std::vector<std::string>> kLists = {
      {},
      {"OpenAL Default"},
      {"OpenAL Default", "OpenAL Null Output", "FreeSound", "DirectSound"},
  };
  return kLists[pick % kLists.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string settings_folder = cv::fuzz::ScratchFolder();
  const std::string game_folder = settings_folder + cv::GameFolderName();
  static const bool ready = mkdir(game_folder.c_str(), 0700) == 0 || cv::plat::KindOf(game_folder) == cv::plat::FileKind::kFolder;
  if (!ready) __builtin_trap();
  const std::string path = settings_folder + cv::kSettingsFileName;

  cv::AuxDrivers = DriverList(data[0]);
  StoreDefaults();
  const Settings defaults{cv::Options, cv::KeyV};

  cv::fuzz::WriteScratchFile(path, data + 1, size - 1);
  bool same = false;
  {
    const cv::fuzz::WorkingFolderGuard guard;
    const Settings first = ReadFromDefaults(settings_folder);
    cv::plat::ChangeDir(game_folder);
    cv::SaveIni();
    const Settings again = ReadFromDefaults(settings_folder);
    same = SameSettings(first, again, defaults);
  }
  if (!same) __builtin_trap();
  return 0;
}
