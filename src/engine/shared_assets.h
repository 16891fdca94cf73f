// The shared assets of the common folder, the numbered sound effects, and the font tables.
#pragma once

#include <array>
#include <string>

namespace cv {

extern std::array<int, 20> Font;
extern std::array<int, 100> Fontb;
extern std::string MainFont;
extern std::string SubFont;
// The icon sheet "Common/icons.png": 64 cells of 16 by 16 pixels, 8 to a row, numbered left to
// right and top to bottom; CommonIcons draws it with hard-edged pixels, CommonIconsF smooth. The
// engine uses 0 (an orb, the engine test's sprite), 3 (a key cap), 7 (the graph's dot), 8 to 14 (a
// hat, a stick, a pad button, a 4:3 and a 16:9 monitor, a window, a full screen), 18 and 19 (film
// strips), 21 to 23 (a slider's two ends and knob), 24 to 29 (speaker, headphones, sound chip,
// notes, silenced speaker, wave) and 63 (the pointer, its hot spot the top-left corner). The rest
// hold plain glyphs a game may use: 1 tick, 2 cross, 4 up, 5 down, 6 left and 15 right arrows,
// 16 plus, 17 minus, 20 star, 30 heart, 31 gear, 32 padlock, 33 magnifier, 34 house, 35 play,
// 36 pause, 37 stop, 38 skip forward, 39 skip back, 40 refresh, 41 information, 42 warning,
// 43 trophy, 44 flag, 45 clock, 46 folder, 47 disk, 48 bin, 49 person, 50 globe, 51 envelope,
// 52 eye, 53 bell, 54 bolt, 55 camera, 56 power, 57 signal bars, 58 shield, 59 crown, 60 gem,
// 61 target, 62 hourglass. The glyphs are light grey, so SetCol tints them.
extern int CommonIconsF, CommonIcons;
extern int logo, VrelLogo;
extern int BadgeIcons;
extern int BadgeGet;
// The title screen's images, from the game's folder, pure black see-through in both:
// - "logo.png" (gamelogo): one picture of any size (Kestrow Up's is 560 by 200), drawn at scale 1
//   with its centre at x = (VScrw - PanelWidth) / 2, the middle left of the tab panel, and its
//   lower edge on the start prompt's line.
// - "menu.png": 4 cells of 64 by 64 pixels read left to right, top to bottom (a 256 by 64 strip),
//   smooth (menuimg) and with hard-edged pixels (menuimgb). Cells 0, 2 and 1 are the background's
//   three layers, farthest first, each scaled 24 times (1536 canvas units square, wider than the
//   canvas) and shifting against the mouse; cell 3 is not drawn.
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
// Makes one of the engine's fonts the current one for Text: face 1 the main face ("November.ttf"
// on displays over 800 pixels wide, else "SVBasicManual.ttf"), 2 "Blue Highway.ttf", 3
// "Acknowledge TT VDM.ttf", all from "Files/Common/"; size 0 to 8 for 8, 12, 18, 24, 32, 40, 52, 64
// or 96 canvas units (the font's pixel size is in canvas units), 1.2 times that on displays 600 to
// 899 pixels wide and 1.5 times below (FontGridSize). Any other face is 1, any other size 0.
// Returns 0.
int UseFont(int face, int size);

// The pixel size of a Font slot (1 to 13) and of a Fontb grid index, for the width in use.
int FontSlotSize(int slot, int screen_width);
int FontGridSize(int size_index, int screen_width);

}  // namespace cv
