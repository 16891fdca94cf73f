// Start-up, in its fixed order. Every table is given its start contents here, so a second run in
// the same process (the tests do that) starts from the same state as the first.
#include "engine/startup.h"

#include "audio/sound_effects.h"
#include "controls/controls.h"
#include "engine/comments.h"
#include "engine/closing_screen.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/frame_service.h"
#include "engine/game_identity.h"
#include "engine/game_module.h"
#include "engine/game_run.h"
#include "engine/kept_saves.h"
#include "engine/way_out.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "audio/music_generator.h"
#include "online/online_state.h"
#include "frontend/title_screen.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "scores/badges.h"
#include "scores/scores_service.h"

namespace cv {

std::string GameName;
std::array<std::string, 100> Credit;
int credits = 1;
int MouseInput = 0;
int AvailablePlayers = 4;

namespace {

void StoreCredits() {
  const std::string separator = "-=-=--=-=-=-=-=-=-=-=-";
  const std::string lines[] = {
      "A Game by " + MakerName,
      "tessaly.example | brosvane.example",
      "",
      separator,
      "Instructions",
      "",
      "This is a test engine.",
      "As such, it has no rules.",
      "but it's nice to know",
      "that this will shortly be",
      "another new game.",
      separator,
      "",
      "Credits",
      "",
      "Game",
      "Made with " + ToolName,
      "using " + MakerName + "'s Framework",
      "",
      "Graphics",
      // The faces ship as Debian's free fonts under the file names the engine loads; each line
      // fits the about tab on the narrowest display.
      "Font : PT Sans Narrow by ParaType",
      "(A. Korolkova, O. Umpeleva, V. Yefimov)",
      "Font : Liberation Sans Narrow by Oracle",
      "Font : DejaVu Sans Condensed by DejaVu",
      "All other graphics by " + MakerName,
      "",
      "Music/SFX by " + MakerName,
      "",
      "Additional Sound Effects",
      "created using",
      "Kestrow Synth by " + MakerName,
      "brosvane.example/synth",
  };
  Credit.fill("");
  credits = 1;
  for (const std::string& line : lines) Credit[static_cast<size_t>(credits++)] = line;
}

// A program copied away from its files still starts (the built-in font, no pictures), as it always
// has; this line keeps its log from reading as if everything had loaded, and names where it looked.
void LogMissingAssetFolders() {
  const std::string files = plat::ProgramDir() + kSettingsFolder;
  for (const std::string& folder : {files + "Common/", files + GameFolderName()}) {
    if (plat::KindOf(folder) != plat::FileKind::kFolder) Debug("\tMissing Folder : " + folder);
  }
}

}  // namespace

int32_t StartUp() {
  plat::Init();
  // The state a fresh process starts with; a second start in one process (the tests) needs it too.
  FirstRun = 0;
  MyScrw = 800;
  MyScrh = 600;
  VScrw = 1280;
  VScrh = 960;
  MostResses = 0;
  LChan = kRingFirst;
  GameName = "#" + std::to_string(GameWeek) + " : " + GameName1 + " " + GameName2;
  plat::SetAppTitle(GameName);

  CurrentGame().reset();
  GradR = AimGradR = 0.2f;
  GradG = AimGradG = 0.0f;
  GradB = AimGradB = 1.0f;
  ResetOnlineTables();
  StoreCredits();
  ResetMusicTables();

  plat::HidePointer();
  LastFrame = MMillisecs();

  DrawMax.fill(0);
  DrawCount.fill(0);
  DrawMax[1] = 50000;
  DrawMax[2] = 50000;

  Options.fill(0);
  ResolutionW.fill(0);
  ResolutionH.fill(0);
  Font.fill(0);
  Fontb.fill(0);
  DetectJoysticks();
  ResetScoreState();
  comments.clear();
  ForgetWayOutAsked();
  SetGameLeft(GameLeft::kNone);
  // From the first window on, the display's loss is a way out like any other.
  plat::SetDisplayLostHandler(FinishWithoutDisplay);
  ForgetOwnKeptSaves();
  scoreget.clear();

  SetDefaultBindings();
  Options[OptWidth] = 800;
  Options[OptHeight] = 600;
  Options[OptFullscreen] = 0;
  Options[OptESS] = 0;
  Options[OptMaster] = Options[OptSound] = Options[OptMusic] = 50;
  Channel.fill(0);
  sfx.fill(0);

  GetUniqueKey();

  plat::ChangeDir(plat::ProgramDir());
  plat::ChangeDir(kSettingsFolder);
  ChooseWrittenFolder();
  OpenDebugLog(SettingsFilePath("Debug.txt"));
  const std::string rule(28, '-');
  Debug("Brosvane's Corvassa Engine");
  Debug(rule);
  Debug("Week #" + std::to_string(GameWeek));
  Debug(rule);
  Debug(GameName);
  Debug(rule);
  Debug("");
  Debug("Loading");

  AuxDrivers = plat::AudioDrivers();
  PickAudioDriver(LoadIni());

  Debug("");
  Debug("\tRequested Resolution : " + std::to_string(Options[OptWidth]) + "x" +
        std::to_string(Options[OptHeight]));
  Debug("\tSetup Loaded");
  LogMissingAssetFolders();
  Debug("");
  Debug("Grabbing Previous Scores");
  Debug("");

  plat::ChangeDir(GameFolderName());
  const int32_t start_mark = ClockPlus(MMillisecs(), 2500);
  ChangeRes();

  MouseInput = 0;
  AvailablePlayers = 4;
  GameBadges = 16;
  InGame = 0;
  MyBest.fill(0);
  Debug("Finished Loading");
  return start_mark;
}

int RunProgram(const GameModule& game) {
  UseGame(game);
  const int32_t start_mark = StartUp();
  RunTitleScreen(start_mark);
  Finish();
  return 0;
}

}  // namespace cv
