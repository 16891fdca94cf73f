// Drawing helpers over the 2D layer: text alignment, drawing state with defaults, budgeted and
// glowing images under the slow-system draw gate, frame clearing and the gradient background.
#pragma once

#include <array>
#include <string>

namespace cv {

// Blend modes of Blend: opaque, alpha (the default), darkening, and adding light.
inline constexpr int BlendSolid = 0;
inline constexpr int BlendAlpha = 1;
inline constexpr int BlendShade = 2;
inline constexpr int BlendLight = 3;

// Draw layers of drawimg, each with a budget of images a frame (DrawMax, set by the engine test;
// DrawCount counts a frame's draws and CLS3d resets it).
inline constexpr int LayerMain = 1;
inline constexpr int LayerGlow = 2;
inline constexpr int LayerParticles = 3;

// The not-given sentinels of SetSize and SetCol.
inline constexpr float kSameScale = -37171648.0f;
inline constexpr float kKeepAlpha = 37171648.0f;

extern std::array<int, 20> DrawMax;
extern std::array<int, 20> DrawCount;
// 1 in the frames that slow-system mode skips (every second one); fps flips it.
extern int SkipDraw;
// The gradient background's colour weights, and the weights they ease toward.
extern float GradR, GradG, GradB;
extern float AimGradR, AimGradG, AimGradB;

// Whether budgeted images may be drawn and the frame presented (slow-system mode shuts it on
// every second frame).
bool DrawGateOpen();

// Every call below draws on the virtual canvas (VScrw by VScrh, engine/display_mode.h) with the
// drawing state then current, and returns 0.

// Draws text in the current font (UseFont, engine/shared_assets.h) at (x, y): xalign 0 puts its
// left edge there, 1 its centre, 2 its right edge; yalign 0, 1, 2 its top, middle, bottom.
int Text(int x, int y, const std::string& text, int xalign = 0, int yalign = 0);
// The scale of the next draws; sy not given is sx.
int SetSize(float sx, float sy = kSameScale);
// The rotation of the next draws, in degrees.
int SetRot(float angle);
// The drawing state's defaults: no rotation, scale 1, white, alpha 1, alpha blending.
int ResetDraw();
// The blend mode (BlendSolid to BlendLight); any other value leaves it.
int Blend(int mode);
// The colour (each channel held to 0..255) and, when given, the alpha (held to 0..1).
int SetCol(float r, float g, float b, float a = kKeepAlpha);
// Draws cell (frame) of image with the cell's top-left corner at (x, y) at the current scale,
// when the frame is drawn (DrawGateOpen) and layer's budget has room; otherwise nothing.
int drawimg(int image, int x, int y, int cell, int layer);
// drawimg on LayerMain, then glow_image (image itself when 0) over it at k times the scale and m
// times the alpha, adding light, on LayerGlow's budget; the drawing state is kept.
int GlowImg(int image, int x, int y, int cell, int glow_image, float k, float m);
// The same as GlowImg.
int GlowImage(int image, int x, int y, int cell, int glow_image, float k, float m);
// Starts a frame's drawing: clears the canvas when clear is 1, and empties every layer's count.
int CLS3d(int clear);
// Draws the title screen's diagonal gradient background, its colours easing toward the aims.
int AddGradient();

}  // namespace cv
