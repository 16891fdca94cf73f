// The shared assets: fonts, the icon sheet, the logos and the badge sound from the common folder;
// the badge icons and the numbered sound effects from the game folder; and the local scores.
// Every display-mode change loads them all again; what a reload replaces is released after it. A
// file that is there and fails to load gets a line of its own in the log (load_report.h).
#include "engine/shared_assets.h"

#include <vector>

#include "audio/sound_effects.h"
#include "engine/debug_log.h"
#include "engine/display_mode.h"
#include "engine/drawing.h"
#include "engine/game_identity.h"
#include "engine/load_report.h"
#include "engine/settings_file.h"
#include "engine/utilities.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/png_prefetch.h"
#include "scores/scores_service.h"

namespace cv {

std::array<int, 20> Font{};
std::array<int, 100> Fontb{};
std::string MainFont = "SVBasicManual";
std::string SubFont = "Blue Highway";
int CommonIconsF = 0, CommonIcons = 0;
int logo = 0, VrelLogo = 0;
int BadgeIcons = 0;
int gamelogo = 0, menuimg = 0, menuimgb = 0;
int BadgeGet = 0;

namespace {

const char* const kThirdFace = "Acknowledge TT VDM.ttf";

enum Face { kMain = 1, kSecond = 2, kThird = 3 };
enum Factor { kNone, kA, kB };

struct FontSlot {
  Face face;
  int base;
  Factor factor;
};

// Font slots 1 to 13.
constexpr FontSlot kFontSlots[13] = {
    {kMain, 24, kA},   {kMain, 16, kB},   {kMain, 16, kB},    {kMain, 20, kA},  {kSecond, 96, kA},
    {kSecond, 72, kA}, {kSecond, 32, kA}, {kMain, 32, kA},    {kMain, 14, kA},  {kThird, 112, kNone},
    {kThird, 96, kNone}, {kThird, 32, kNone}, {kThird, 20, kNone},
};
constexpr int kGridBase[9] = {8, 12, 18, 24, 32, 40, 52, 64, 96};

float FactorA(int width) { return width >= 900 ? 1.0f : (width >= 600 ? 1.2f : 1.5f); }
float FactorB(int width) { return width >= 900 ? 1.0f : (width >= 600 ? 1.4f : 2.0f); }

int Scaled(int base, Factor factor, int width) {
  switch (factor) {
    case kA: return static_cast<int>(static_cast<float>(base) * FactorA(width));
    case kB: return static_cast<int>(static_cast<float>(base) * FactorB(width));
    case kNone: break;
  }
  return base;
}

std::string FaceFile(Face face) {
  switch (face) {
    case kMain: return MainFont + ".ttf";
    case kSecond: return SubFont + ".ttf";
    case kThird: break;
  }
  return kThirdFace;
}

// Everything the previous load made, released once the new handles are in their slots.
struct Previous {
  std::vector<int> fonts, images, sounds;
};

int LoadFace(Face face, int size, FontLoadReport& report) {
  const std::string file = FaceFile(face);
  const int font = plat::LoadFont(file, size, plat::kFontSmooth);
  NoteFontLoad(report, file, size, font);
  return font;
}

void LoadFonts(Previous& old) {
  FontLoadReport report;
  for (int slot = 1; slot <= 13; ++slot) {
    const FontSlot& s = kFontSlots[slot - 1];
    old.fonts.push_back(Font[static_cast<size_t>(slot)]);
    Font[static_cast<size_t>(slot)] = LoadFace(s.face, Scaled(s.base, s.factor, MyScrw), report);
  }
  for (const Face face : {kMain, kSecond, kThird}) {
    for (int size = 0; size <= 8; ++size) {
      const auto index = static_cast<size_t>((face - 1) * 10 + size);
      old.fonts.push_back(Fontb[index]);
      Fontb[index] = LoadFace(face, FontGridSize(size, MyScrw), report);
    }
  }
  LogFontLoads(report);
}

void Replace(int& slot, int value, std::vector<int>& old) {
  old.push_back(slot);
  slot = value;
}

std::string LogoFile() {
  const bool anniversary = GameName1.find("Pellimore 50") != std::string::npos;
  return anniversary ? "logo50.png" : "logo.png";
}

void PlayFirstStartJingle() {
  CLS3d(1);
  AddGradient();
  Channel[kJingleChannel] = BadgeGet != 0 ? plat::CueSound(BadgeGet) : 0;
  if (Channel[kJingleChannel] != 0) {
    plat::SetChannelVolume(Channel[kJingleChannel], VolumeShare(Options[OptSound], Options[OptMaster]));
    plat::ResumeChannel(Channel[kJingleChannel]);
  }
  plat::Present(true);
  FirstRun = 1;
}

std::string EffectFileName(int n) {
  const std::string padded = "000" + std::to_string(n);
  return padded.substr(padded.size() - 3) + ".wav";
}

void Release(const Previous& old) {
  for (const int font : old.fonts) plat::FreeFont(font);
  for (const int image : old.images) plat::FreeImage(image);
  // A sound still playing somewhere keeps its data until the channel lets go of it.
  for (const int sound : old.sounds) plat::FreeSound(sound);
}

}  // namespace

int FontSlotSize(int slot, int screen_width) {
  if (slot < 1 || slot > 13) return 0;
  const FontSlot& s = kFontSlots[slot - 1];
  return Scaled(s.base, s.factor, screen_width);
}

int FontGridSize(int size_index, int screen_width) {
  if (size_index < 0 || size_index > 8) return 0;
  return Scaled(kGridBase[size_index], kA, screen_width);
}

void StartCommonImagePrefetch() {
  // Named from the game folder, where LoadCommon starts and ends.
  plat::StartPngPrefetch({"../Common/icons.png", "../Common/" + LogoFile(), "../Common/Tessaly.png",
                          "badges.png"});
}

int LoadCommon() {
  // The first call of the run is the one that reads the score file: later reloads keep the list in
  // memory, so games finished since start-up are not dropped by "Apply".
  const bool first_call = FirstRun == 0;
  Previous old;

  plat::SetAutoMidHandle(true);
  Debug("");
  Debug("Loading : Common Objects");
  Debug("");
  Debug("Switching to Default Folder");
  Debug("");
  plat::ChangeDir("../");
  plat::ChangeDir("Common/");

  Debug("\tDefault Fonts");
  MainFont = MyScrw > 800 ? "November" : "SVBasicManual";
  LoadFonts(old);

  Debug("\tDefault Icons");
  const ImagePair icons = LoadImagePairReported("icons.png", 16, 16, 64);
  Replace(CommonIconsF, icons.filtered, old.images);
  Replace(CommonIcons, icons.sharp, old.images);

  Debug("\tLogos");
  Replace(logo, LoadImageReported(LogoFile(), plat::kImageMasked | plat::kImageFiltered), old.images);
  Replace(VrelLogo, LoadImageReported("Tessaly.png", plat::kImageMasked | plat::kImageFiltered), old.images);

  Debug("\tBadgeGet");
  Replace(BadgeGet, LoadSoundReported("badgeget.wav", 0), old.sounds);

  if (FirstRun == 0) PlayFirstStartJingle();

  Debug("");
  Debug("Switching to Game Folder");
  plat::ChangeDir("../");
  plat::ChangeDir(GameFolderName());

  Replace(BadgeIcons,
          LoadAnimImageReported("badges.png", 64, 64, 0, 16, plat::kImageMasked | plat::kImageFiltered),
          old.images);

  Debug("");
  Debug("Loading Sound effects");
  for (int n = 1; n <= 200; ++n) {
    const std::string name = EffectFileName(n);
    if (plat::KindOf(name) == plat::FileKind::kNothing) continue;
    Debug("\tSFX(" + std::to_string(n) + ")");
    Replace(sfx[static_cast<size_t>(n)], LoadSoundReported(name, 0), old.sounds);
  }
  Debug("Sounds loaded");
  Debug("");

  plat::EndPngPrefetch();
  Release(old);
  if (first_call) LoadScores();
  return 0;
}

void LoadTitleImages() {
  // These loads follow the engine test's lines with no step line of their own.
  const std::string folder = GameFolderName();
  ReloadImage(gamelogo, LoadImageReported("logo.png", plat::kImageMasked | plat::kImageFiltered, folder));
  const ImagePair menu = LoadImagePairReported("menu.png", 64, 64, 4, folder);
  ReloadImage(menuimg, menu.filtered);
  ReloadImage(menuimgb, menu.sharp);
}

int UseFont(int face, int size) {
  if (face < 1 || face > 3) face = 1;
  if (size < 0 || size > 8) size = 0;
  plat::SetFont(Fontb[static_cast<size_t>((face - 1) * 10 + size)]);
  return 0;
}

}  // namespace cv
