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

// Starts decoding LoadCommon's pictures in the background, so that it runs beside the display's
// start; LoadCommon takes them and ends the prefetch.
void StartCommonImagePrefetch();
int LoadCommon();
int UseFont(int face, int size);

// The pixel size of a Font slot (1 to 13) and of a Fontb grid index, for the width in use.
int FontSlotSize(int slot, int screen_width);
int FontGridSize(int size_index, int screen_width);

}  // namespace cv
