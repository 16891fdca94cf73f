// What the drawing layer's files share among themselves: the batcher and the GL objects.
#pragma once

#include <cstdint>

#include "platform/draw.h"
#include "platform/gl_api.h"

namespace cv::plat::render {

// Called by the display once its context is current / before it goes away.
bool Init();
void Shutdown();
bool Ready();
// The size of the window's drawable in pixels; the canvas is stretched over it.
void SetDrawableSize(int width, int height);
int DrawableWidth();
int DrawableHeight();

// Sends everything queued so far to GL (for a grab, or before a texture changes).
void Flush();
// At a present: true when the frame equals the picture on screen and none of it was sent, so it
// needs neither shading nor a swap.
bool FrameRepeats();
// Whether the frame went to GL (it did unless it repeats and nothing has read its pixels since).
bool FrameSent();
// The picture on screen can no longer stand for a frame (a texture changed, the window was
// exposed or resized): the next frame is drawn in full.
void Invalidate();
// Called by the display after a present, swapped or not: the log and statistics restart after it.
void EndFrame(bool swapped);

// One textured quad in canvas units, corners in order top-left, top-right, bottom-right,
// bottom-left, with the texture's coordinates and the colour of the current state.
struct Quad {
  float x[4], y[4];
  float u0, v0, u1, v1;
};
// sampler 0 samples as the texture says; Level0Sampler's sampler reads only its top level.
void PushQuad(GLuint texture, const Quad& quad, uint32_t rgba, GLuint sampler = 0);
// Counts one draw (an image, a rectangle, a line or a glyph) in the statistics, whatever the
// number of quads it became.
void CountDraw();
// The sampler that reads a mip-mapped texture's top level alone, when drawing at the scale
// (sx, sy) puts at most one texel on a pixel (where the mip-mapped filter picks that level too);
// otherwise 0.
GLuint Level0Sampler(float sx, float sy);
// The sampler that reads the nearest texel, when a quad drawn from (x, y) at the current scale
// and rotation puts each texel's centre exactly on a pixel's centre (unturned, one texel a pixel,
// a whole pixel from the origin): filtering would read that texel alone there too. Otherwise 0.
GLuint PixelExactSampler(float x, float y);
// The 1 by 1 white texture that rectangles, lines and solid shapes use.
GLuint WhiteTexture();
// The current colour and alpha packed for the vertex buffer.
uint32_t CurrentRgba();

// Turns a point given relative to an origin by the current scale and rotation.
void Transform(float ox, float oy, float px, float py, float& outx, float& outy);
// The corners of the box left..right by top..bottom around the origin, scaled and turned.
void PlaceQuad(float ox, float oy, float left, float top, float right, float bottom, Quad& quad);

void Log(const DrawRecord& record);
bool LogEnabled();
DrawRecord StateRecord(DrawKind kind);

GLuint CreateTexture(int width, int height, const uint8_t* rgba, bool filtered, bool mipmapped);
// Deletes a texture once the frames drawn with it are done with it (see renderer.cpp).
void DeleteTexture(GLuint& texture);

}  // namespace cv::plat::render
