// The shared assets of the common folder, the numbered sound effects, and the font tables.
#pragma once

#include <array>
#include <string>

namespace cv {

extern std::array<int, 20> Font;
extern std::array<int, 100> Fontb;
extern std::string MainFont;
extern std::string SubFont;
extern int CommonIconsF, CommonIcons;
extern int logo, VrelLogo;
extern int BadgeIcons;
extern int BadgeGet;
// The title screen's images, from the game's folder: its logo "logo.png" and the background's
// "menu.png" (4 cells of 64 by 64), filtered (menuimg) and with hard-edged pixels (menuimgb).
extern int gamelogo, menuimg, menuimgb;

// Starts decoding LoadCommon's pictures in the background, so that it runs beside the display's
// start; LoadCommon takes them and ends the prefetch.
void StartCommonImagePrefetch();
// Loads the shared assets: fonts, icons, logos and the badge jingle from "Files/Common/", then
// the badge sheet and the sound effects NNN.wav from the game's folder, which it leaves current.
int LoadCommon();
// Loads the title screen's images from the game's folder (the current folder), freeing those
// loaded before.
void LoadTitleImages();
int UseFont(int face, int size);

// The pixel size of a Font slot (1 to 13) and of a Fontb grid index, for the width in use.
int FontSlotSize(int slot, int screen_width);
int FontGridSize(int size_index, int screen_width);

}  // namespace cv
