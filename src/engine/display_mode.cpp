// ChangeRes: the one routine that opens the display. It lists the usable modes, picks the one the
// settings ask for, sets the virtual canvas and loads every asset again.
#include "engine/display_mode.h"

#include <cstdio>
#include <string>


#include "audio/music_generator.h"
#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/engine_test.h"
#include "engine/game_identity.h"
#include "engine/game_module.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/written_files.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/system.h"

namespace cv {

int VScrw = 1280, VScrh = 960;
int MyScrw = 800, MyScrh = 600;
std::array<int, 2500> ResolutionW{}, ResolutionH{};
int MostResses = 0;
int FirstRun = 0;

namespace {

const char* const kFrameLine = "-=-=-=-=-=-=-=-=-=-=-=-=-=-";

int g_changing = 0;

// Marks the change as running for as long as ChangeRes is on the stack, also when a nested
// frame leaves it early (a quit from inside the engine test unwinds through here in tests).
struct ChangeMark {
  ChangeMark() { ++g_changing; }
  ~ChangeMark() { --g_changing; }
  ChangeMark(const ChangeMark&) = delete;
  ChangeMark& operator=(const ChangeMark&) = delete;
};

bool Usable(int w, int h) {
  if (w <= 0 || h <= 0) return false;
  return (w * 10) / 16 == h || (w * 9) / 16 == h || (w * 3) / 4 == h;
}

bool Listed(int w, int h) {
  for (int i = 1; i <= MostResses; ++i) {
    if (ResolutionW[static_cast<size_t>(i)] == w && ResolutionH[static_cast<size_t>(i)] == h) return true;
  }
  return false;
}

void ListModes() {
  MostResses = 0;
  const int count = plat::CountDisplayModes();
  for (int i = 0; i < count; ++i) {
    const plat::DisplayMode mode = plat::GetDisplayMode(i);
    const int w = mode.width, h = mode.height;
    if (!Usable(w, h) || Listed(w, h) || MostResses >= 2499) continue;
    ++MostResses;
    ResolutionW[static_cast<size_t>(MostResses)] = w;
    ResolutionH[static_cast<size_t>(MostResses)] = h;
    if (w == Options[OptWidth] && h == Options[OptHeight]) {
      Options[OptResolution] = MostResses;
      MyScrw = w;
      MyScrh = h;
    }
  }
}

int ChooseDepth() {
  if (Options[OptFullscreen] != 1) return 0;
  for (const int depth : {32, 24, 16}) {
    if (plat::FullscreenModeExists(MyScrw, MyScrh, depth)) return depth;
  }
  AddComment("Can't set to fullscreen in this resolution.", 1);
  return 0;
}

// Opens the chosen mode; when the display refuses it, an 800 by 600 window stands in, and when
// even that fails there is nothing to draw on, so the program ends cleanly.
void OpenChosenMode(int depth) {
  if (const std::string why = plat::NoDisplayReason(); !why.empty()) {
    // Nothing can be seen and nothing can end it but a signal: say so where the player looks.
    const std::string found_none = "found no display to open its window on (" + why + ")";
    Debug("\tThe game " + found_none + ". Closing.");
    std::fprintf(stderr, "%s %s: %s\n", GameName1.c_str(), GameName2.c_str(), found_none.c_str());
    CloseDebugLog();
    plat::EndProcess(1);
  }
  if (plat::OpenDisplay(MyScrw, MyScrh, depth, 60)) return;
  Debug("\tCould not open that display mode; falling back to an 800x600 window.");
  MyScrw = 800;
  MyScrh = 600;
  Options[OptWidth] = MyScrw;
  Options[OptHeight] = MyScrh;
  if (plat::OpenDisplay(MyScrw, MyScrh, 0, 60)) return;
  Debug("\tNo display could be opened. Closing.");
  CloseDebugLog();
  plat::EndProcess(1);
}

void SetCanvas() {
  Options[OptWidescreen] = 0;
  VScrw = 1280;
  VScrh = 960;
  if ((MyScrw * 9) / 16 == MyScrh) {
    Options[OptWidescreen] = 1;
    VScrw = 1600;
    VScrh = 900;
    Debug("\tWidescreen mode!");
  }
  if ((MyScrw * 10) / 16 == MyScrh) {
    Options[OptWidescreen] = 1;
    VScrw = 1440;
    VScrh = 900;
    Debug("\tWidescreen mode B (10:16)!");
  }
  plat::SetVirtualResolution(VScrw, VScrh);
}

}  // namespace

bool DisplayModeChanging() { return g_changing > 0; }

int ChangeRes() {
  const ChangeMark mark;
  ListModes();
  Options[OptWidth] = MyScrw;
  Options[OptHeight] = MyScrh;

  Debug("");
  Debug(kFrameLine);
  Debug("Applying Graphical Settings");
  if (FirstRun == 1) {
    plat::CloseDisplay();
    Debug("\tChanged Graphics Mode ingame.");
  }
  Options[OptGfxEngine] = 0;
  Debug("\tUsing OpenGL Driver");

  const int depth = ChooseDepth();
  Debug("\tResolution : " + std::to_string(MyScrw) + "x" + std::to_string(MyScrh) + "," +
        std::to_string(depth));
  plat::CreateEmptyFile(GameFilePath(kCrashMarkerName));
  StartCommonImagePrefetch();
  OpenChosenMode(depth);
  // The mode in use and the size saved stay as opened; only the picture follows the window.
  plat::SetDisplayResizedHandler([](int w, int h) {
    Debug("\tThe window changed size to " + std::to_string(w) + "x" + std::to_string(h) + ": the picture follows it");
  });
  plat::SetDesktopModeChangedHandler([](int w, int h) {
    Debug("\tThe desktop changed its mode to " + std::to_string(w) + "x" + std::to_string(h) + ": the game keeps to it");
  });
  SetCanvas();

  LoadCommon();
  // The engine test measures the new mode with the shared assets alone.
  AimFor(60, 2);
  VXLM_Load();
  LoadTitleImages();
  CurrentGame().load();

  Debug(kFrameLine);
  plat::DeleteFile(GameFilePath(kCrashMarkerName));
  return 0;
}

}  // namespace cv
