// make_images: draws the game's shared images (the icon sheet, the maker's and the community
// site's logos, the badge sheet) and the game's own (board tiles, grass, title backdrop, logo)
// from code, so the repository carries no binary art and every build produces the same files.
// Shapes are signed distance functions, which gives clean anti-aliased edges at any size; the
// logos' lettering comes from FreeType. Each picture family lives in its own file in images/.
//
// Usage: make_images <common_dir> <game_dir> <maker_font.ttf> <site_font.ttf>
#include <cstdio>
#include <string>

#include "images/pictures.h"
#include "platform/png_io.h"

namespace {

bool Save(const std::string& path, const cv::plat::RgbaImage& image) {
  if (cv::plat::SavePng(path, image, 9)) return true;
  std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: make_images <common_dir> <game_dir> <maker_font.ttf> <site_font.ttf>\n");
    return 2;
  }
  const std::string common = std::string(argv[1]) + "/";
  const std::string game = std::string(argv[2]) + "/";
  bool ok = Save(common + "icons.png", img::DrawIcons());
  ok = Save(game + "badges.png", img::DrawBadges()) && ok;
  cv::plat::RgbaImage logo;
  if (img::DrawMakerLogo(argv[3], logo)) {
    ok = Save(common + "logo.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[3]);
    ok = false;
  }
  if (img::DrawSiteLogo(argv[4], logo)) {
    ok = Save(common + "Tessaly.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[4]);
    ok = false;
  }
  ok = Save(game + "gfx.png", img::DrawGameTiles()) && ok;
  ok = Save(game + "grass.png", img::DrawGrass()) && ok;
  ok = Save(game + "menu.png", img::DrawMenuBackdrop()) && ok;
  if (img::DrawGameLogo(argv[4], logo)) {
    ok = Save(game + "logo.png", logo) && ok;
  } else {
    std::fprintf(stderr, "make_images: cannot use font %s\n", argv[4]);
    ok = false;
  }
  return ok ? 0 : 1;
}