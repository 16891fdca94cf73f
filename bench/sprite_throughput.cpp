// Sprite throughput of our 2D layer against SDL2's own SDL_Renderer, drawing the same frame
// offscreen at 1280 by 960: N rotated, alpha-blended 16 by 16 cells at scale 2 plus 40 lines of
// 16 px text. Two loads:
// - discs (the default, and the comparison's headline): soft discs in 64 tints, filtered, each
//   tinted and faded at random, a picture a player sees;
// - engine (--load engine): the engine test's own sprite (cell 0 of the built icon sheet, masked,
//   sampled nearest, turned by whole degrees) coloured black at alpha 0, as the engine test draws
//   it. It costs the draws the engine test measures but shows nothing: every frame, whatever N,
//   is the text lines alone.
// The "shown" column says how much of the frame the sprites change (against the same frame
// without them), so a load that draws nothing says so.
// Ours runs first, then the layer is shut down and SDL_Renderer gets a fresh window, because the
// two cannot share one GL context; the rounds alternate the two so that a busy spell of a shared
// machine hits both. Every timed frame ends with a present and a one-pixel read-back, so the
// rasteriser's work is inside the figure on both sides. Every frame turns the sprites a little
// further, as the engine test's frames differ, so no frame repeats the last.
//
// Usage: sprite_throughput [N ...] [--load discs|engine] [--seconds S] [--rounds R]
//                          [--driver NAME] [--only ours|sdl] [--dump DIR]
// --only runs one side (for a profiler); --dump saves each side's frame as a PNG to compare.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/draw.h"
#include "platform/png_io.h"
#include "platform/system.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr int kCell = 16, kSheetCells = 64, kSheetAcross = 8;
constexpr int kTextLines = 40;
constexpr int kFontPx = 16;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kWarmupFrames = 10;
constexpr int kRounds = 7;  // short rounds alternate the sides, so a busy spell of the machine hits both

enum class Load { Engine, Discs };
Load g_load = Load::Discs;

struct Sprite {
  int x, y;
  float angle;
  int r, g, b, a;
  int cell;
};

struct Scene {
  std::vector<Sprite> sprites;
  std::vector<std::string> lines;
};

// One fixed seed, so both sides draw exactly the same sprites.
Scene MakeScene(int count) {
  Scene scene;
  std::mt19937 rng(20240611u + static_cast<unsigned>(count));
  std::uniform_int_distribution<int> xs(0, kWidth - 1), ys(0, kHeight - 1), channel(64, 255);
  std::uniform_int_distribution<int> alpha(80, 255), cell(0, kSheetCells - 1);
  std::uniform_real_distribution<float> angle(0.0f, 360.0f);
  scene.sprites.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Sprite s{};
    s.x = xs(rng);
    s.y = ys(rng);
    s.angle = angle(rng);
    s.r = channel(rng);
    s.g = channel(rng);
    s.b = channel(rng);
    s.a = alpha(rng);
    s.cell = cell(rng);
    if (g_load == Load::Engine) {
      s.angle = std::floor(s.angle) + 1.0f;  // 1 to 360
      s.r = s.g = s.b = s.a = 0;
      s.cell = 0;
    }
    scene.sprites.push_back(s);
  }
  for (int i = 0; i < kTextLines; ++i) {
    scene.lines.push_back("Line " + std::to_string(i + 1) +
                          ": The quick brown fox jumps over the lazy dog 0123456789 !?");
  }
  return scene;
}

// A 128 by 128 sheet of 64 cells: a soft-edged disc in a colour of its own per cell, so blending
// and filtering have real work at every edge.
cv::plat::RgbaImage MakeDiscs() {
  cv::plat::RgbaImage sheet;
  sheet.width = kCell * kSheetAcross;
  sheet.height = kCell * (kSheetCells / kSheetAcross);
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 4, 0);
  for (int c = 0; c < kSheetCells; ++c) {
    const int ox = c % kSheetAcross * kCell, oy = c / kSheetAcross * kCell;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - 8.0f,
                    dy = static_cast<float>(y) + 0.5f - 8.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float cover = std::clamp(7.5f - d, 0.0f, 1.0f);
        uint8_t* p = &sheet.pixels[(static_cast<size_t>(oy + y) * static_cast<size_t>(sheet.width) +
                                    static_cast<size_t>(ox + x)) *
                                   4];
        // Shaded across and down without wrapping, so no disc shows a seam a sprite would not have.
        p[0] = static_cast<uint8_t>(96 + (c * 37) % 160);
        p[1] = static_cast<uint8_t>(96 + (c * 71) % 100 + x * 4);
        p[2] = static_cast<uint8_t>(96 + (c * 13) % 100 + y * 3);
        p[3] = static_cast<uint8_t>(std::lround(cover * 255.0f));
      }
    }
  }
  return sheet;
}

// The sheet of the load, as both sides sample it: the icon sheet with its pure black made
// transparent, as masking does, or the discs. Empty when the icon sheet cannot be read.
cv::plat::RgbaImage MakeSheet() {
  if (g_load == Load::Discs) return MakeDiscs();
  cv::plat::RgbaImage icons;
  if (!cv::plat::LoadPng(KU_BUILD_FILES "/Common/icons.png", icons)) return {};
  for (size_t i = 0; i < icons.pixels.size(); i += 4) {
    uint8_t* p = &icons.pixels[i];
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[3] = 0;
  }
  return icons;
}

bool Filtered() { return g_load == Load::Discs; }

using Clock = std::chrono::steady_clock;

// Frames drawn so far: each frame's sprites are turned a little more than the last's (a degree for
// the engine test's load, whose turns are whole degrees; a quarter degree for the discs).
long g_frame = 0;
float Turn(const Sprite& s) {
  if (g_load == Load::Engine) return s.angle + static_cast<float>(g_frame % 360);
  return s.angle + 0.25f * static_cast<float>(g_frame % 1440);
}

std::string g_dump_dir;  // where --dump writes the frames, empty for none

// One side's figures for one N in one round.
struct Figures {
  double fps = 0;
  double cpu_ms = 0;    // CPU time of the drawing thread per frame: queueing and the driver
  double total_ms = 0;  // CPU time of every thread per frame, the rasteriser's threads included
  long quads = 0, batches = 0;
  double shown = 0;     // share of the frame's pixels the sprites change
};

// The share of pixels that differ between two frames of one size.
double ShareChanged(const cv::plat::RgbaImage& a, const cv::plat::RgbaImage& b) {
  const size_t pixels = a.pixels.size() / 4;
  if (pixels == 0 || a.pixels.size() != b.pixels.size()) return 0;
  size_t changed = 0;
  for (size_t i = 0; i < pixels; ++i) {
    if (std::memcmp(&a.pixels[i * 4], &b.pixels[i * 4], 3) != 0) ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(pixels);
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs frames until the time is spent (at least 10 frames) after a short warm-up.
template <typename Frame>
Figures Measure(Frame&& frame, double seconds) {
  for (int i = 0; i < kWarmupFrames; ++i) frame();
  int frames = 0;
  const double cpu_start = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double total_start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    frame();
    ++frames;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds || frames < 10);
  Figures f;
  f.fps = frames / elapsed;
  f.cpu_ms = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu_start) * 1000.0 / frames;
  f.total_ms = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - total_start) * 1000.0 / frames;
  return f;
}

// ---- our layer ----------------------------------------------------------------------------------

std::vector<Figures> RunOurs(const std::vector<int>& counts, double seconds) {
  namespace plat = cv::plat;
  std::vector<Figures> results;
  plat::Init();
  if (!plat::OpenDisplay(kWidth, kHeight, 0, 60)) {
    std::fprintf(stderr, "our layer: OpenDisplay failed\n");
    return results;
  }
  plat::SetVirtualResolution(kWidth, kHeight);
  plat::SetAutoMidHandle(true);
  const int sheet = plat::CreateImageFromPixels(MakeSheet(), kCell, kCell, kSheetCells,
                                                Filtered() ? plat::kImageFiltered : plat::kImageMasked);
  const int font = plat::LoadFont(kFontPath, kFontPx, plat::kFontSmooth);
  if (sheet == 0 || font == 0) {
    std::fprintf(stderr, "our layer: sheet or font failed to load\n");
    return results;
  }
  for (const int count : counts) {
    const Scene scene = MakeScene(count);
    auto draw = [&](bool sprites = true) {
      plat::SetBlend(plat::BlendMode::Alpha);
      plat::SetScale(2, 2);
      for (const Sprite& s : scene.sprites) {
        if (!sprites) break;
        plat::SetRotation(Turn(s));
        plat::SetColor(s.r, s.g, s.b);
        plat::SetAlpha(static_cast<float>(s.a) / 255.0f);
        plat::DrawImage(sheet, static_cast<float>(s.x), static_cast<float>(s.y), s.cell);
      }
      plat::SetScale(1, 1);
      plat::SetRotation(0);
      plat::SetColor(255, 255, 255);
      plat::SetAlpha(1);
      plat::SetFont(font);
      for (int i = 0; i < kTextLines; ++i) {
        plat::DrawText(scene.lines[static_cast<size_t>(i)], 20,
                       20.0f + 22.0f * static_cast<float>(i));
      }
    };
    auto frame = [&] {
      ++g_frame;
      plat::Cls();
      draw();
      plat::Present(false);
      (void)plat::GrabPixmap(0, 0, 1, 1);
    };
    Figures r = Measure(frame, seconds);
    const plat::DrawStats stats = plat::LastFrameDrawStats();
    r.quads = stats.quads;
    r.batches = stats.batches;
    // Drawn once more without a present, so the back buffer still holds it, and then without the
    // sprites, to see what they add.
    plat::Cls();
    draw();
    const plat::RgbaImage shot = plat::ReadFramePixels();
    plat::Cls();
    draw(false);
    r.shown = ShareChanged(shot, plat::ReadFramePixels());
    if (!g_dump_dir.empty()) {
      plat::SavePng(g_dump_dir + "/ours_" + std::to_string(count) + ".png", shot, 1);
    }
    results.push_back(r);
  }
  plat::FreeFont(font);
  plat::FreeImage(sheet);
  plat::Shutdown();
  return results;
}

// ---- SDL_Renderer -------------------------------------------------------------------------------

struct GlyphBox {
  bool visible = false;
  SDL_Rect src{};
  int left = 0, top = 0, advance = 0;
};

struct GlyphAtlas {
  SDL_Texture* texture = nullptr;
  int ascender = 0;
  GlyphBox glyphs[128];
};

// What a sensible SDL_Renderer program does for text without SDL_ttf: render the printable ASCII
// glyphs once with FreeType into one texture, then copy one rectangle per glyph.
bool BuildAtlas(SDL_Renderer* renderer, GlyphAtlas& atlas) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  if (FT_New_Face(library, kFontPath, 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kFontPx) != 0) {
    FT_Done_FreeType(library);
    return false;
  }
  atlas.ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  constexpr int kSize = 256, kPad = 2;
  std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4, 0);
  int pen_x = kPad, pen_y = kPad, shelf = 0;
  for (int code = 32; code < 127; ++code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) !=
        0)
      continue;
    const FT_GlyphSlot slot = face->glyph;
    GlyphBox& g = atlas.glyphs[code];
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
    if (w <= 0 || h <= 0) continue;
    if (pen_x + w + kPad > kSize) {
      pen_x = kPad;
      pen_y += shelf + kPad;
      shelf = 0;
    }
    if (pen_y + h + kPad > kSize) break;
    for (int row = 0; row < h; ++row) {
      const unsigned char* src = slot->bitmap.buffer + row * slot->bitmap.pitch;
      uint8_t* dst =
          &pixels[(static_cast<size_t>(pen_y + row) * kSize + static_cast<size_t>(pen_x)) * 4];
      for (int col = 0; col < w; ++col, dst += 4) {
        dst[0] = dst[1] = dst[2] = 255;
        dst[3] = src[col];
      }
    }
    g.visible = true;
    g.src = {pen_x, pen_y, w, h};
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    pen_x += w + kPad;
    shelf = std::max(shelf, h);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  atlas.texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kSize, kSize);
  if (atlas.texture == nullptr) return false;
  SDL_UpdateTexture(atlas.texture, nullptr, pixels.data(), kSize * 4);
  SDL_SetTextureBlendMode(atlas.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(atlas.texture, SDL_ScaleModeLinear);
  return true;
}

int FindDriver(const std::string& name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) return i;
  }
  return -1;
}

std::vector<Figures> RunSdl(const std::vector<int>& counts, double seconds,
                            const std::string& wanted, std::string& used) {
  std::vector<Figures> results;
  // Batching is what makes SDL_Renderer competitive; SDL turns it off when a driver is named.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return results;
  }
  SDL_GL_ResetAttributes();
  SDL_Window* window = SDL_CreateWindow("SDL_Renderer", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_OPENGL);
  if (window == nullptr) {
    std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return results;
  }
  SDL_Renderer* renderer = nullptr;
  const int index = FindDriver(wanted);
  if (index >= 0) renderer = SDL_CreateRenderer(window, index, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr) {
    std::fprintf(stderr, "renderer \"%s\" unavailable (%s); letting SDL pick\n", wanted.c_str(),
                 SDL_GetError());
    renderer = SDL_CreateRenderer(window, -1, 0);
  }
  if (renderer == nullptr) {
    std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
    return results;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  used = info.name;
  if ((info.flags & SDL_RENDERER_ACCELERATED) != 0) used += " (accelerated)";
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) used += " (software)";
  SDL_GL_SetSwapInterval(0);
  // The GL implementation underneath both sides (llvmpipe on machines without a GPU).
  using GetString = const unsigned char* (*)(unsigned int);
  if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (const unsigned char* name = get(kGlRenderer))
      used += std::string(", GL: ") + reinterpret_cast<const char*>(name);
  }

  const cv::plat::RgbaImage sheet_pixels = MakeSheet();
  SDL_Texture* sheet = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                         sheet_pixels.width, sheet_pixels.height);
  SDL_UpdateTexture(sheet, nullptr, sheet_pixels.pixels.data(), sheet_pixels.width * 4);
  SDL_SetTextureBlendMode(sheet, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(sheet, Filtered() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  GlyphAtlas atlas;
  if (sheet == nullptr || !BuildAtlas(renderer, atlas)) {
    std::fprintf(stderr, "SDL side: sheet or glyph atlas failed\n");
    return results;
  }

  for (const int count : counts) {
    const Scene scene = MakeScene(count);
    auto draw = [&](bool sprites = true) {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      for (const Sprite& s : scene.sprites) {
        if (!sprites) break;
        const SDL_Rect src = {s.cell % kSheetAcross * kCell, s.cell / kSheetAcross * kCell, kCell,
                              kCell};
        const SDL_Rect dst = {s.x - kCell, s.y - kCell, 2 * kCell, 2 * kCell};
        SDL_SetTextureColorMod(sheet, static_cast<Uint8>(s.r), static_cast<Uint8>(s.g),
                               static_cast<Uint8>(s.b));
        SDL_SetTextureAlphaMod(sheet, static_cast<Uint8>(s.a));
        SDL_RenderCopyEx(renderer, sheet, &src, &dst, Turn(s), nullptr, SDL_FLIP_NONE);
      }
      for (int i = 0; i < kTextLines; ++i) {
        int pen = 20;
        const int y = 20 + 22 * i;
        for (const char c : scene.lines[static_cast<size_t>(i)]) {
          const GlyphBox& g = atlas.glyphs[static_cast<unsigned char>(c) & 127];
          if (g.visible) {
            const SDL_Rect dst = {pen + g.left, y + atlas.ascender - g.top, g.src.w, g.src.h};
            SDL_RenderCopy(renderer, atlas.texture, &g.src, &dst);
          }
          pen += g.advance;
        }
      }
    };
    auto frame = [&] {
      ++g_frame;
      draw();
      SDL_RenderPresent(renderer);
      uint32_t pixel = 0;
      const SDL_Rect one = {0, 0, 1, 1};
      SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    };
    Figures r = Measure(frame, seconds);
    auto read_back = [&] {
      cv::plat::RgbaImage shot;
      shot.width = kWidth;
      shot.height = kHeight;
      shot.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot.pixels.data(),
                           kWidth * 4);
      return shot;
    };
    draw();
    const cv::plat::RgbaImage shot = read_back();
    draw(false);
    r.shown = ShareChanged(shot, read_back());
    results.push_back(r);
    if (!g_dump_dir.empty()) {
      cv::plat::SavePng(g_dump_dir + "/sdl_" + std::to_string(count) + ".png", shot, 1);
    }
  }
  SDL_DestroyTexture(atlas.texture);
  SDL_DestroyTexture(sheet);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return results;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The median, lowest and highest of the per-round ratios a / b of one field, pairing each round
// of one side with the round of the other side run right next to it.
struct Ratio {
  double median = 0, low = 0, high = 0;
};
Ratio RoundRatios(const std::vector<Figures>& a, const std::vector<Figures>& b, double Figures::*field) {
  std::vector<double> ratios;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (b[i].*field > 0) ratios.push_back(a[i].*field / (b[i].*field));
  }
  if (ratios.empty()) return {};
  std::sort(ratios.begin(), ratios.end());
  return {Median(ratios), ratios.front(), ratios.back()};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  std::vector<int> counts;
  double seconds = 0.6;
  int rounds = kRounds;
  std::string driver = "opengl";
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--driver" && i + 1 < argc) {
      driver = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--load" && i + 1 < argc) {
      const std::string load = argv[++i];
      if (load != "engine" && load != "discs") {
        std::fprintf(stderr, "--load takes discs or engine, not \"%s\"\n", load.c_str());
        return 2;
      }
      g_load = load == "discs" ? Load::Discs : Load::Engine;
    } else if (arg == "--dump" && i + 1 < argc) {
      g_dump_dir = argv[++i];
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 5000, 20000};
  const bool run_ours = only != "sdl", run_sdl = only != "ours";

  // Per N: the figures of every round, for each side.
  std::vector<std::vector<Figures>> ours(counts.size()), sdl(counts.size());
  std::string used = "(not run)";
  for (int round = 0; round < rounds; ++round) {
    if (run_ours) {
      const std::vector<Figures> r = RunOurs(counts, seconds);
      if (r.size() != counts.size()) return 1;
      for (size_t i = 0; i < counts.size(); ++i) ours[i].push_back(r[i]);
    }
    if (run_sdl) {
      const std::vector<Figures> r = RunSdl(counts, seconds, driver, used);
      if (r.size() != counts.size()) return 1;
      for (size_t i = 0; i < counts.size(); ++i) sdl[i].push_back(r[i]);
    }
  }
  auto median_of = [](const std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> v;
    for (const Figures& f : runs) v.push_back(f.*field);
    return Median(v);
  };

  std::printf("Sprite throughput, %dx%d offscreen (SDL_VIDEODRIVER=%s), N sprites + %d text lines\n",
              kWidth, kHeight, std::getenv("SDL_VIDEODRIVER"), kTextLines);
  if (g_load == Load::Discs) {
    std::printf("load: discs, the headline: soft discs, filtered, tinted and faded at random, a picture a player sees\n");
  } else {
    std::printf("load: engine, the engine test's own: icon cell 0, masked, nearest, black at alpha 0.\n"
                "It costs what the engine test measures but shows nothing: every frame is the text lines\n"
                "alone (see \"shown\"), so it is no picture; the headline is --load discs\n");
  }
  std::printf("%d interleaved rounds of %.1f s per side and N; medians, and the per-round ratios'\n"
              "median with their spread (lowest..highest)\n", rounds, seconds);
  std::printf("SDL_Renderer driver: %s\n", used.c_str());
  // CPU milliseconds per frame over every thread (the process's clock) first: a busy machine
  // disturbs it far less than the frame rate.
  std::printf("%8s | %8s %8s %-20s | %7s %7s %-20s | %6s %7s | %11s\n", "sprites", "ours", "SDL",
              "CPU: SDL/ours", "ours", "SDL", "fps: ours/SDL", "quads", "batches", "shown");
  std::printf("%8s | %8s %8s %-20s | %7s %7s %-20s | %6s %7s | %11s\n", "", "ms/frame", "ms/frame", "", "fps",
              "fps", "", "", "", "ours/SDL");
  bool goal = run_ours && run_sdl;
  for (size_t i = 0; i < counts.size(); ++i) {
    const double our_all = run_ours ? median_of(ours[i], &Figures::total_ms) : 0;
    const double sdl_all = run_sdl ? median_of(sdl[i], &Figures::total_ms) : 0;
    const double our_fps = run_ours ? median_of(ours[i], &Figures::fps) : 0;
    const double sdl_fps = run_sdl ? median_of(sdl[i], &Figures::fps) : 0;
    const Ratio cpu = RoundRatios(sdl[i], ours[i], &Figures::total_ms);
    const Ratio rate = RoundRatios(ours[i], sdl[i], &Figures::fps);
    if (cpu.median < 1.3) goal = false;
    char cpu_text[64], rate_text[64];
    std::snprintf(cpu_text, sizeof cpu_text, "%.2fx (%.2f..%.2f)", cpu.median, cpu.low, cpu.high);
    std::snprintf(rate_text, sizeof rate_text, "%.2fx (%.2f..%.2f)", rate.median, rate.low, rate.high);
    std::printf("%8d | %8.2f %8.2f %-20s | %7.1f %7.1f %-20s | %6ld %7ld | %4.0f%% %4.0f%%\n", counts[i],
                our_all, sdl_all, cpu_text, our_fps, sdl_fps, rate_text, run_ours ? ours[i].back().quads : 0,
                run_ours ? ours[i].back().batches : 0, run_ours ? 100 * ours[i].back().shown : 0,
                run_sdl ? 100 * sdl[i].back().shown : 0);
  }
  if (run_ours && run_sdl && g_load == Load::Discs) {
    std::printf("goal (SDL_Renderer's CPU per frame >= 1.3x ours at every N): %s\n", goal ? "met" : "NOT met");
  } else if (run_ours && run_sdl) {
    std::printf("goal: judged on the headline load (--load discs), not on this one\n");
  }
  return 0;
}
