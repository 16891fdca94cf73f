// Drawing helpers over the 2D layer: text alignment, drawing state with defaults, budgeted and
// glowing images under the slow-system draw gate, frame clearing and the gradient background.
#pragma once

#include <array>
#include <string>

namespace cv {

inline constexpr int BlendSolid = 0;
inline constexpr int BlendAlpha = 1;
inline constexpr int BlendShade = 2;
inline constexpr int BlendLight = 3;

inline constexpr int LayerMain = 1;
inline constexpr int LayerGlow = 2;
inline constexpr int LayerParticles = 3;

// The not-given sentinels of SetSize and SetCol.
inline constexpr float kSameScale = -37171648.0f;
inline constexpr float kKeepAlpha = 37171648.0f;

extern std::array<int, 20> DrawMax;
extern std::array<int, 20> DrawCount;
extern int SkipDraw;
extern float GradR, GradG, GradB;
extern float AimGradR, AimGradG, AimGradB;

// Whether budgeted images may be drawn and the frame presented (slow-system mode shuts it on
// every second frame).
bool DrawGateOpen();

int Text(int x, int y, const std::string& text, int xalign = 0, int yalign = 0);
int SetSize(float sx, float sy = kSameScale);
int SetRot(float angle);
int ResetDraw();
int Blend(int mode);
int SetCol(float r, float g, float b, float a = kKeepAlpha);
int drawimg(int image, int x, int y, int cell, int layer);
int GlowImg(int image, int x, int y, int cell, int glow_image, float k, float m);
int GlowImage(int image, int x, int y, int cell, int glow_image, float k, float m);
int CLS3d(int clear);
int AddGradient();

}  // namespace cv
