// Drawing helpers on the 2D layer. The layer holds the drawing state; these routines change it
// and keep no copy of their own, except GlowImg, which puts back what it changed.
#include "engine/drawing.h"

#include "engine/settings_file.h"
#include "engine/display_mode.h"
#include "engine/utilities.h"
#include "platform/draw.h"

namespace cv {

std::array<int, 20> DrawMax{};
std::array<int, 20> DrawCount{};
int SkipDraw = 0;
float GradR = 0.2f, GradG = 0.0f, GradB = 1.0f;
float AimGradR = 0.2f, AimGradG = 0.0f, AimGradB = 1.0f;

namespace {

bool LayerValid(int layer) { return layer >= 0 && layer < static_cast<int>(DrawMax.size()); }

// Takes one image from the layer's budget; false when the layer is spent (or no layer at all).
bool TakeBudget(int layer) {
  if (!LayerValid(layer)) return false;
  const auto i = static_cast<size_t>(layer);
  if (DrawCount[i] >= DrawMax[i]) return false;
  ++DrawCount[i];
  return true;
}

// Draws the cell with its top-left corner at (x, y) for the scale (sx, sy): the handle is a cell's
// centre, so the cell goes half its scaled size further on.
void DrawCellAt(int image, int x, int y, int cell, float sx, float sy) {
  const float w = static_cast<float>(plat::ImageWidth(image));
  const float h = static_cast<float>(plat::ImageHeight(image));
  plat::DrawImage(image, static_cast<float>(x) + w * sx / 2, static_cast<float>(y) + h * sy / 2, cell);
}

void EaseWeight(float& weight, float aim) {
  weight = weight - (weight - aim) / 16;
  const float distance = weight > aim ? weight - aim : aim - weight;
  if (distance < 0.005f) weight = aim;
}

}  // namespace

bool DrawGateOpen() { return Options[OptESS] == 0 || SkipDraw == 0; }

int Text(int x, int y, const std::string& text, int xalign, int yalign) {
  if (xalign == 1) x -= plat::TextWidth(text) / 2;
  if (xalign == 2) x -= plat::TextWidth(text);
  if (yalign == 1) y -= plat::TextHeight() / 2;
  if (yalign == 2) y -= plat::TextHeight();
  plat::DrawText(text, static_cast<float>(x), static_cast<float>(y));
  return 0;
}

int SetSize(float sx, float sy) {
  if (sy == kSameScale) sy = sx;
  plat::SetScale(sx, sy);
  return 0;
}

int SetRot(float angle) {
  plat::SetRotation(angle);
  return 0;
}

int ResetDraw() {
  plat::SetRotation(0);
  plat::SetScale(1, 1);
  plat::SetColor(255, 255, 255);
  plat::SetAlpha(1);
  Blend(BlendAlpha);
  return 0;
}

int Blend(int mode) {
  if (mode >= BlendSolid && mode <= BlendLight) plat::SetBlend(static_cast<plat::BlendMode>(mode));
  return 0;
}

int SetCol(float r, float g, float b, float a) {
  plat::SetColor(static_cast<int>(LimitF(r, 0, 255)), static_cast<int>(LimitF(g, 0, 255)),
                 static_cast<int>(LimitF(b, 0, 255)));
  if (a != kKeepAlpha) plat::SetAlpha(LimitF(a, 0, 1));
  return 0;
}

int drawimg(int image, int x, int y, int cell, int layer) {
  if (!DrawGateOpen()) return 0;
  float sx, sy;
  plat::GetScale(sx, sy);
  if (!TakeBudget(layer)) return 0;
  DrawCellAt(image, x, y, cell, sx, sy);
  return 0;
}

int GlowImg(int image, int x, int y, int cell, int glow_image, float k, float m) {
  if (!DrawGateOpen()) return 0;
  float sx, sy;
  plat::GetScale(sx, sy);
  const float alpha = plat::GetAlpha();
  const plat::BlendMode blend = plat::GetBlend();

  if (TakeBudget(LayerMain)) DrawCellAt(image, x, y, cell, sx, sy);

  plat::SetScale(sx * k, sy * k);
  plat::SetAlpha(alpha * m);
  Blend(BlendLight);
  if (TakeBudget(LayerGlow)) {
    // The glow is centred on the base image's handle point, whatever its own cell size.
    const float w = static_cast<float>(plat::ImageWidth(image));
    const float h = static_cast<float>(plat::ImageHeight(image));
    plat::DrawImage(glow_image != 0 ? glow_image : image, static_cast<float>(x) + w * sx / 2,
                    static_cast<float>(y) + h * sy / 2, cell);
  }

  plat::SetScale(sx, sy);
  plat::SetAlpha(alpha);
  plat::SetBlend(blend);
  return 0;
}

int GlowImage(int image, int x, int y, int cell, int glow_image, float k, float m) {
  return GlowImg(image, x, y, cell, glow_image, k, m);
}

int CLS3d(int clear) {
  if (clear == 1) plat::Cls();
  for (int layer = 1; layer <= 10; ++layer) DrawCount[static_cast<size_t>(layer)] = 0;
  return 0;
}

int AddGradient() {
  ResetDraw();
  EaseWeight(GradR, AimGradR);
  EaseWeight(GradG, AimGradG);
  EaseWeight(GradB, AimGradB);
  SetRot(-45);
  float f = 25;
  const int height = VScrh;
  const float length = static_cast<float>(VScrw + 1800);
  for (int k = 0; 10 * k <= height; ++k) {
    f += 1;
    SetCol(f * GradR, f * GradG, f * GradB);
    plat::DrawRect(-100, static_cast<float>(30 * k), length, 30);
  }
  ResetDraw();
  return 0;
}

}  // namespace cv
