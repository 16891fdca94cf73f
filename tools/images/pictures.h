// The picture families of the image generator, one file each beside the shared drawing kit
// (draw_kit.h) and the logos' lettering (lettering.h). make_images.cpp calls them and saves
// the results.
//
// The engine loads these images "masked": pure black (0, 0, 0) is transparent. So transparent
// pixels are written as black with alpha 0, and no visible pixel is ever pure black.
#pragma once

#include <string>

#include "platform/png_io.h"

namespace img {

// The side of one cell of the board tiles and of the title backdrop.
inline constexpr int kTile = 64;

// Common/icons.png: the icon sheet.
cv::plat::RgbaImage DrawIcons();
// badges.png: the badge sheet.
cv::plat::RgbaImage DrawBadges();
// Common/logo.png and Common/Tessaly.png, lettered in the given font; false when it cannot be used.
bool DrawMakerLogo(const std::string& font, cv::plat::RgbaImage& out);
bool DrawSiteLogo(const std::string& font, cv::plat::RgbaImage& out);
// gfx.png, grass.png and menu.png: the board tiles, the meadow under the board, the title backdrop.
cv::plat::RgbaImage DrawGameTiles();
cv::plat::RgbaImage DrawGrass();
cv::plat::RgbaImage DrawMenuBackdrop();
// logo.png of the game folder: the game's title over the start prompt.
bool DrawGameLogo(const std::string& font, cv::plat::RgbaImage& out);

}  // namespace img
