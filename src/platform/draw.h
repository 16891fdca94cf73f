// The 2D drawing layer on OpenGL 3.3: images with cells and mid handles, scale, rotation, colour,
// alpha and blend modes, rectangles, lines, text, the virtual canvas, grabs and pixmaps.
// Every draw is batched; nothing is skipped for being invisible (the engine test relies on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png_io.h"

namespace cv::plat {

enum class BlendMode { Solid = 0, Alpha = 1, Shade = 2, Light = 3 };

// Image load flags.
inline constexpr int kImageMasked = 1;    // pure black (0, 0, 0) pixels are transparent
inline constexpr int kImageFiltered = 2;  // smooth scaling
inline constexpr int kImageMipmapped = 4;

// Images are int handles; 0 is no image and draws nothing. A load that gives 0 leaves its reason
// in LastLoadFailure (load_failure.h), as LoadFont does.
int LoadImage(const std::string& path, int flags);
// An image cut into count cells of cell_w by cell_h, read left to right, top to bottom from first.
int LoadAnimImage(const std::string& path, int cell_w, int cell_h, int first, int count, int flags);
// An image made from pixels (the asset tools and the tests use it).
int CreateImageFromPixels(const RgbaImage& pixels, int cell_w, int cell_h, int count, int flags);
// Releases an image; its handle draws nothing from then on.
void FreeImage(int image);
// With the automatic mid handle on, images loaded from then on have their handle at a cell's centre.
void SetAutoMidHandle(bool on);
int ImageWidth(int image);   // one cell
int ImageHeight(int image);  // one cell
bool ImageExists(int image);

// Drawing state.
void SetScale(float sx, float sy);
void GetScale(float& sx, float& sy);
void SetRotation(float degrees);
float GetRotation();
void SetColor(int r, int g, int b);
void GetColor(int& r, int& g, int& b);
void SetAlpha(float alpha);
float GetAlpha();
void SetBlend(BlendMode mode);
BlendMode GetBlend();

// Draws a cell with its handle at (x, y), turned and scaled about the handle.
void DrawImage(int image, float x, float y, int cell = 0);
// A filled rectangle with its top-left corner at (x, y), turned and scaled about that corner.
void DrawRect(float x, float y, float w, float h);
void DrawLine(float x1, float y1, float x2, float y2);
// Clears the back buffer to black.
void Cls();
// Sends every queued draw to the GPU, so it renders while the program waits for the frame's end.
void SubmitDraws();
// Whether the frames drawn from now on are to be presented (true from the start). The draws of a
// frame that will not be are kept back: the next Cls drops them without shading them, and a
// present, a grab or a texture change before it sends them as usual, so every picture stays the
// same.
void SetFrameShown(bool shown);

// The virtual canvas: every coordinate is in its units, stretched onto the whole display.
void SetVirtualResolution(int width, int height);
int VirtualWidth();
int VirtualHeight();

// Fonts: int handles; 0 is the built-in default font. Any face FreeType reads; a face of bitmap
// strikes only loads at the pixel sizes it holds.
inline constexpr int kFontSmooth = 1;
int LoadFont(const std::string& path, int pixel_size, int style);
void FreeFont(int font);
void SetFont(int font);
int GetFont();
// Drawn with the top-left corner of its line box at (x, y), in the current state.
void DrawText(const std::string& text, float x, float y);
// Measured at scale 1 in canvas units: the sum of the glyph advances, and the font's line height.
int TextWidth(const std::string& text);
int TextHeight();

// Grabs and pixmaps, at the display's real resolution.
int GrabImage(int x, int y, int width, int height);  // a new mid-handled image of the back buffer
RgbaImage GrabPixmap(int x, int y, int width, int height);
uint32_t ReadPixel(const RgbaImage& map, int x, int y);  // 0xAARRGGBB
void WritePixel(RgbaImage& map, int x, int y, uint32_t argb);

// The draw log: what each frame drew, for tests to assert on.
enum class DrawKind { Image, Rect, Line, Text, Cls };
struct DrawRecord {
  DrawKind kind = DrawKind::Image;
  int image = 0;
  int cell = 0;
  float x = 0, y = 0;    // image handle point, rect corner, line start, text corner
  float w = 0, h = 0;    // rect size, line end, text width and height
  float sx = 1, sy = 1;
  float rotation = 0;
  int r = 255, g = 255, b = 255;
  float alpha = 1;
  BlendMode blend = BlendMode::Alpha;
  std::string text;
  int font = 0;
};
void EnableDrawLog(bool on);
// The draws since the last present (the log restarts at every present, after the present hook).
const std::vector<DrawRecord>& FrameDrawLog();
// The frame just completed, read back as pixels at the display's size (for the present hook).
RgbaImage ReadFramePixels();

// Statistics of the batcher, for benchmarks.
struct DrawStats {
  long quads = 0;
  long batches = 0;
  long sent = 0;  // batches that went to GL, those of frames drawn since the last present included
};
DrawStats LastFrameDrawStats();
// The frame being drawn; inside the present hook, the frame just completed.
DrawStats FrameDrawStats();

}  // namespace cv::plat
