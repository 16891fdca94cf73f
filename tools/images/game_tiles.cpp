// The board tiles (gfx.png): 4 by 4 cells of 64 by 64 pixels, the head in two frames, the
// item, the wall block and the fence.
#include "images/pictures.h"

#include "images/draw_kit.h"

namespace img {

namespace {

void PaintTile(Canvas& cv, int cell, const Sdf& sdf, const Fill& fill, float opacity = 1) {
  Paint(cv, (cell % 4) * kTile, (cell / 4) * kTile, kTile, kTile, sdf, fill, opacity);
}

// The head: a round falcon's head seen from above, beak forward (right), eyes that blink
// between the two frames.
void DrawHeadTile(Canvas& cv, int cell, bool blink) {
  const V c = {30, 32};
  const Sdf skull = [c](V p) { return Circle(p, c, 22); };
  const Sdf beak = [c](V p) {
    return Polygon(p, {{c.x + 16, c.y - 10}, {c.x + 31, c.y}, {c.x + 16, c.y + 10}});
  };
  const Sdf head = [=](V p) { return SmoothUnion(skull(p), beak(p), 4); };
  PaintTile(cv, cell, Grow(Shift(head, {2, 3}), 3), Solid(Rgb(4, 2, 12, 0.5f)));
  // A light rim and a bright face, so the head stands out on the trail at a quarter size.
  PaintTile(cv, cell, Grow(head, 4.5f), Solid(Rgb(255, 246, 210)));
  PaintTile(cv, cell, Grow(head, 2.0f), Solid(Rgb(60, 24, 8)));
  PaintTile(cv, cell, skull, [c](V p) {
    const float l = std::clamp(1 - Len(p - (c + V{-8, -9})) / 34, 0.f, 1.f);
    return Mix(Rgb(226, 110, 30), Rgb(255, 214, 130), l);
  });
  // Dark crown stripes, the kestrel's moustache marks.
  for (float side : {-1.f, 1.f}) {
    PaintTile(
        cv, cell,
        [c, side](V p) {
          return Segment(p, {c.x - 14, c.y + side * 14}, {c.x + 2, c.y + side * 18}, 2.5f);
        },
        Solid(Rgb(70, 40, 30)));
  }
  PaintTile(cv, cell, beak, Vertical(Rgb(255, 230, 120), Rgb(220, 150, 40), c.y - 10, c.y + 10));
  for (float side : {-1.f, 1.f}) {
    const V eye = {c.x + 8, c.y + side * 9};
    if (blink) {
      PaintTile(cv, cell, [eye](V p) { return Segment(p, eye - V{4, 0}, eye + V{4, 0}, 1.4f); },
                Solid(Rgb(30, 14, 8)));
    } else {
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye, 5); }, Solid(Rgb(255, 250, 230)));
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye + V{1, 0}, 2.8f); },
                Solid(Rgb(20, 12, 10)));
      PaintTile(cv, cell, [eye](V p) { return Circle(p, eye + V{-0.5f, -1.5f}, 1.1f); },
                Solid(Rgb(255, 255, 255)));
    }
  }
}

// The item: a cut gem with a glow, readable both at 16 and at 32 units.
void DrawItemTile(Canvas& cv) {
  const V c = {32, 32};
  PaintTile(cv, 2, [c](V p) { return Circle(p, c, 29); },
            [c](V p) { return Rgb(255, 236, 120, 0.5f * std::pow(1 - Len(p - c) / 29, 1.5f)); });
  const auto gem = RegularPoints(c, 22, 6, 30);
  const Sdf body = [gem](V p) { return Polygon(p, gem); };
  PaintTile(cv, 2, Grow(body, 2.5f), Solid(Rgb(60, 24, 6)));
  PaintTile(cv, 2, body, [c](V p) {
    const V q = p - c;
    // Six facets, lit from the upper left.
    const float a = std::atan2(q.y, q.x);
    const float facet = std::floor((a + kPi) / (kPi / 3));
    const float mid = facet * (kPi / 3) - kPi + kPi / 6;
    const float lit = -(std::cos(mid) * -0.6f + std::sin(mid) * -0.8f);
    const Col base = Rgb(255, 196, 40);
    return lit < 0 ? Mix(base, Rgb(255, 255, 220), -0.7f * lit) : Scale(base, 1 - 0.4f * lit);
  });
  const auto table = RegularPoints(c, 10, 6, 30);
  PaintTile(cv, 2, [table](V p) { return Polygon(p, table); },
            Vertical(Rgb(255, 250, 200), Rgb(255, 210, 80), 22, 42));
  PaintTile(cv, 2, [c](V p) { return Circle(p, c + V{-7, -9}, 2.5f); }, Solid(Rgb(255, 255, 255)));
}

// The wall block: a bevelled stone with a mottled face, filling the whole cell so that bars of
// blocks read as one wall.
void DrawWallTile(Canvas& cv) {
  const Sdf stone = [](V p) { return Box(p, {32, 32}, {31, 31}, 5); };
  PaintTile(cv, 3, stone, Solid(Rgb(38, 34, 44)));
  PaintTile(cv, 3, [](V p) { return Box(p, {32, 32}, {27, 27}, 4); }, [](V p) {
    const float n = Noise(p.x / 9, p.y / 9, 64, 7) * 0.6f + Noise(p.x / 3, p.y / 3, 64, 8) * 0.4f;
    const float light = std::clamp((96 - p.x - p.y) / 96, -0.5f, 0.6f);
    const Col base = Mix(Rgb(112, 108, 124), Rgb(160, 154, 170), n);
    return light > 0 ? Mix(base, Rgb(220, 216, 230), light * 0.5f) : Scale(base, 1 + light * 0.6f);
  });
  PaintTile(cv, 3, [](V p) { return Segment(p, {16, 40}, {30, 30}, 1.2f); },
            Solid(Rgb(70, 66, 80, 0.8f)));
  PaintTile(cv, 3, [](V p) { return Segment(p, {30, 30}, {36, 18}, 1.0f); },
            Solid(Rgb(70, 66, 80, 0.8f)));
}

// The fence cell, the border and the trail: a glowing hedge tile that joins with its neighbours.
void DrawFenceTile(Canvas& cv) {
  PaintTile(cv, 4, [](V p) { return Box(p, {32, 32}, {32, 32}); }, Solid(Rgb(26, 70, 40)));
  PaintTile(cv, 4, [](V p) { return Box(p, {32, 32}, {26, 26}, 8); }, [](V p) {
    const float n = Noise(p.x / 6, p.y / 6, 64, 11);
    const float lit = std::clamp((80 - p.x - p.y) / 64, 0.2f, 1.f);
    return Mix(Rgb(70, 170, 80), Rgb(150, 230, 110), n * lit);
  });
  PaintTile(cv, 4, [](V p) { return Circle(p, {32, 32}, 9); }, Solid(Rgb(210, 250, 160, 0.8f)));
}

}  // namespace

cv::plat::RgbaImage DrawGameTiles() {
  Canvas cv(4 * kTile, 4 * kTile);
  DrawHeadTile(cv, 0, false);
  DrawHeadTile(cv, 1, true);
  DrawItemTile(cv);
  DrawWallTile(cv);
  DrawFenceTile(cv);
  return cv.ToImage();
}

}  // namespace img
