// The badge sheet (badges.png): 4 by 4 cells of 64 by 64 pixels, one medal per badge.
#include "images/pictures.h"

#include "images/draw_kit.h"

namespace img {

namespace {

// Draws a fixed table of sixteen medals onto one canvas and returns it as an image. DrawBadges
// hands each entry to DrawBadge, which turns the index into a cell and stacks layers from back to
// front. BadgeBody and BadgeFace give the outlines as distance functions in cell pixels, while
// Emblem works in unit space and is scaled on the way. Each layer is blended over what is already
// there, so the order of the paint calls decides what shows.
constexpr int kBadge = 64;

struct BadgeStyle {
  int shape;   // 0 round medal on a ribbon, 1 shield, 2 hexagon, 3 rosette
  Col metal;   // the rim
  Col enamel;  // the face
  // Case number in Emblem, 0 to 14; other values draw the snowflake, which the table asks for with
  // 15.
  int emblem;
};

// Emblems in a unit square centred on 0 (about -1 to 1); the caller scales them.
float Emblem(int kind, V p) {
  switch (kind) {
    case 0:  // star
    {
      // Built once, because StarPoints allocates and this runs several times per pixel. A
      // five-pointed star reaches 1.0 up but only about 0.81 down, so the centre at 0.08 evens it
      // out to -0.92 and 0.89.
      static const std::vector<V> star = StarPoints({0, 0.08f}, 1.0f, 0.42f, 5);
      return Polygon(p, star);
    }
    case 1:  // bolt
      return Polygon(p, {{0.3f, -1.0f},
                         {-0.6f, 0.15f},
                         {-0.02f, 0.15f},
                         {-0.32f, 1.0f},
                         {0.62f, -0.22f},
                         {0.04f, -0.22f}});
    case 2: {  // heart
      const float lobes =
          Union(Circle(p, {-0.42f, -0.32f}, 0.47f), Circle(p, {0.42f, -0.32f}, 0.47f));
      return SmoothUnion(lobes, Polygon(p, {{-0.86f, -0.12f}, {0.86f, -0.12f}, {0, 0.92f}}), 0.1f);
    }
    case 3: {  // crown
      float d = Polygon(p, {{-0.9f, 0.55f},
                            {-0.95f, -0.45f},
                            {-0.45f, 0.05f},
                            {0, -0.7f},
                            {0.45f, 0.05f},
                            {0.95f, -0.45f},
                            {0.9f, 0.55f}});
      d = Union(d, Circle(p, {-0.95f, -0.55f}, 0.15f));
      d = Union(d, Circle(p, {0.95f, -0.55f}, 0.15f));
      d = Union(d, Circle(p, {0, -0.8f}, 0.15f));
      return Union(d, Box(p, {0, 0.72f}, {0.9f, 0.12f}, 0.05f));
    }
    case 4:  // double chevron: up a level
      return Union(Polyline(p, {{-0.75f, 0.1f}, {0, -0.62f}, {0.75f, 0.1f}}, 0.17f),
                   Polyline(p, {{-0.75f, 0.75f}, {0, 0.03f}, {0.75f, 0.75f}}, 0.17f));
    case 5:  // gem
      return Polygon(p,
                     {{-0.5f, -0.7f}, {0.5f, -0.7f}, {0.92f, -0.22f}, {0, 0.9f}, {-0.92f, -0.22f}});
    case 6: {  // flame
      const float body =
          SmoothUnion(Circle(p, {0, 0.38f}, 0.55f),
                      Polygon(p, {{-0.5f, 0.25f}, {0.52f, 0.3f}, {0.12f, -1.0f}}), 0.25f);
      // The smaller inner flame is cut out as a hole, so the enamel shows through it.
      return Cut(body,
                 SmoothUnion(Circle(p, {0.04f, 0.56f}, 0.24f),
                             Polygon(p, {{-0.2f, 0.5f}, {0.26f, 0.5f}, {0.06f, -0.1f}}), 0.1f));
    }
    case 7: {  // mountain peaks with snow: the climb
      const float peaks = Polygon(
          p, {{-1.0f, 0.75f}, {-0.32f, -0.45f}, {-0.02f, 0.02f}, {0.36f, -0.82f}, {1.0f, 0.75f}});
      // The snow line, engraved across the higher peak.
      const float snow_line = Polyline(
          p, {{0.08f, -0.3f}, {0.2f, -0.16f}, {0.33f, -0.3f}, {0.46f, -0.15f}, {0.6f, -0.3f}},
          0.06f);
      return Cut(peaks, snow_line);
    }
    case 8: {  // clock
      const float face = Circle(p, {0, 0}, 0.95f);
      return Cut(face, Union(Segment(p, {0, 0}, {0, -0.62f}, 0.1f),
                             Segment(p, {0, 0}, {0.45f, 0.22f}, 0.1f)));
    }
    case 9:  // target
      return Union(Union(Ring(p, {0, 0}, 0.82f, 0.13f), Ring(p, {0, 0}, 0.45f, 0.12f)),
                   Circle(p, {0, 0}, 0.16f));
    case 10:  // moon
      // The cutting circle lies up and to the right, leaving a crescent that opens that way.
      return Cut(Circle(p, {0, 0}, 0.9f), Circle(p, {0.42f, -0.3f}, 0.72f));
    case 11: {  // sun
      float d = Circle(p, {0, 0}, 0.45f);
      for (int i = 0; i < 8; ++i) {
        const float a = i * kPi / 4;
        // Rays start at 0.64 less their 0.09 round end, so a gap of 0.1 separates them from the
        // disc of radius 0.45.
        d = Union(d, Segment(p, {0.64f * std::cos(a), 0.64f * std::sin(a)},
                             {0.93f * std::cos(a), 0.93f * std::sin(a)}, 0.09f));
      }
      return d;
    }
    case 12: {  // key
      float d = Ring(p, {-0.5f, 0}, 0.34f, 0.13f);
      d = Union(d, Segment(p, {-0.17f, 0}, {0.92f, 0}, 0.12f));
      d = Union(d, Segment(p, {0.5f, 0}, {0.5f, 0.34f}, 0.1f));
      return Union(d, Segment(p, {0.8f, 0}, {0.8f, 0.3f}, 0.1f));
    }
    case 13:  // tick
      return Polyline(p, {{-0.72f, 0.02f}, {-0.2f, 0.52f}, {0.75f, -0.55f}}, 0.19f);
    case 14: {  // trophy
      float d = Box(p, {0, -0.45f}, {0.55f, 0.35f}, 0.05f);
      d = SmoothUnion(d, Circle(p, {0, -0.25f}, 0.5f), 0.1f);
      d = Union(d, Ring(p, {-0.6f, -0.35f}, 0.25f, 0.08f));
      d = Union(d, Ring(p, {0.6f, -0.35f}, 0.25f, 0.08f));
      d = Union(d, Box(p, {0, 0.4f}, {0.12f, 0.25f}));
      return Union(d, Box(p, {0, 0.75f}, {0.5f, 0.13f}, 0.05f));
    }
    default: {  // snowflake
      float d = 1e9f;
      // Three lines through the centre, 60 degrees apart, make six arms; the inner loop puts a
      // pair of twigs on both ends of each line.
      for (int i = 0; i < 3; ++i) {
        const V q = Rot(p, i * 60.f);
        d = Union(d, Segment(q, {0, -0.95f}, {0, 0.95f}, 0.09f));
        for (float s : {-1.f, 1.f}) {
          d = Union(d, Segment(q, {0, s * 0.55f}, {0.3f, s * 0.8f}, 0.07f));
          d = Union(d, Segment(q, {0, s * 0.55f}, {-0.3f, s * 0.8f}, 0.07f));
        }
      }
      return d;
    }
  }
}

Sdf BadgeBody(int shape) {
  switch (shape) {
    case 0:
      // Centred at y 30, not 32, which leaves room for the ribbon; DrawBadge's centre has to
      // match.
      return [](V p) { return Circle(p, {32, 30}, 23.5f); };
    case 1:
      return [](V p) {
        const float top = Box(p, {32, 20}, {22, 13}, 4);
        // The two circles overlap in a lens whose lower tip is at y 22 + sqrt(42 * 42 - 24 * 24),
        // about 56.5. Meeting it with 16 - p.y keeps only what lies below y 16, otherwise the
        // upper tip would stick out above the box.
        const float point = Meet(Circle(p, {8, 22}, 42), Circle(p, {56, 22}, 42));
        return Union(top, Meet(point, 16 - p.y));
      };
    case 2:
      // The corners are computed once, at capture. Subtracting 2.5 grows the hexagon and rounds
      // its corners.
      return [hex = RegularPoints({32, 32}, 26, 6, 30)](V p) { return Polygon(p, hex) - 2.5f; };
    default:
      return [](V p) {
        const V q = p - V{32, 32};
        const float a = std::atan2(q.y, q.x);
        // The radius swings between 22.9 and 28.1 twelve times around, which makes the scallops.
        return Len(q) - (25.5f + 2.6f * std::cos(a * 12));
      };
  }
}

Sdf BadgeFace(int shape) {
  const Sdf body = BadgeBody(shape);
  // A plain circle, inside even the shallowest scallop at 22.9, so metal shows all round.
  if (shape == 3) return [](V p) { return Circle(p, {32, 32}, 19.5f); };
  // A negative Grow shrinks: the round body of radius 23.5 gets a face of radius 19.
  return Grow(body, -4.5f);
}

void DrawBadge(Canvas& cv, int index, const BadgeStyle& s) {
  // Cells run row by row: index 6 is column 2, row 1, with its corner at (128, 64).
  const int ox = (index % 4) * kBadge, oy = (index / 4) * kBadge;
  // Painting is limited to the cell, so a shadow or ribbon cannot spill into the neighbouring
  // badge.
  auto paint = [&](const Sdf& sdf, const Fill& fill, float opacity = 1) {
    Paint(cv, ox, oy, kBadge, kBadge, sdf, fill, opacity);
  };
  const V centre = s.shape == 0 ? V{32, 30} : V{32, 32};

  if (s.shape == 0) {  // ribbon tails behind the round medal
    for (float side : {-1.f, 1.f}) {
      const std::vector<V> tail = {{32 + side * 4, 36},
                                   {32 + side * 17, 36},
                                   {32 + side * 22, 62},
                                   {32 + side * 15, 57},
                                   {32 + side * 9, 62}};
      paint([tail](V p) { return Polygon(p, tail); }, Solid(Rgb(14, 10, 30)));
      // Adding 1.2 shrinks the tail, leaving the dark one beneath visible as an outline.
      paint([tail](V p) { return Polygon(p, tail) + 1.2f; },
            [&s, side](V p) {
              // Stripes repeat every 6 pixels. The offset by side mirrors the tails: x 45 on the
              // right and x 19 on the left both give 213, whose remainder 3 is the middle of a
              // stripe.
              const float stripe =
                  std::fabs(std::fmod(std::fabs(p.x - 32 + side * 200), 6.f) - 3) < 1.1f;
              return Mix(Scale(s.enamel, 1.15f), Rgb(250, 246, 236), stripe * 0.7f);
            });
    }
  }
  const Sdf body = BadgeBody(s.shape);
  const Sdf face = BadgeFace(s.shape);
  // Drop shadow and dark rim.
  paint(Grow(Shift(body, {1.5f, 2.5f}), 1.0f), Solid(Rgb(6, 2, 16, 0.5f)));
  paint(Grow(body, 1.2f), Solid(Rgb(16, 10, 26)));
  // Metal rim with a sheen that turns around the badge.
  paint(body, [&s, centre](V p) {
    const V q = p - centre;
    const float a = std::atan2(q.y, q.x);
    // Doubling the angle gives two highlights on opposite sides, one at the upper left (angle
    // -2.2) and one at the lower right.
    const float sheen = 0.5f + 0.5f * std::cos(2 * (a + 2.2f));
    const Col dark = Scale(s.metal, 0.55f), light = Mix(s.metal, Rgb(255, 255, 255), 0.55f);
    return Mix(dark, light, sheen);
  });
  // Bevel: a bright inner edge at the top left, a dark one at the bottom right.
  paint([face](V p) { return std::fabs(face(p) + 0.2f) - 0.9f; },
        [centre](V p) {
          const V q = p - centre;
          // The 0.01 avoids dividing by zero at the centre. On the diagonal t runs slightly past 0
          // and 1, which Mix clamps.
          const float t = 0.5f + 0.5f * (q.x + q.y) / (Len(q) + 0.01f);
          return Mix(Rgb(255, 255, 255, 0.7f), Rgb(20, 10, 30, 0.7f), t);
        });
  // Enamel face, lit from the upper left.
  paint(face, [&s, centre](V p) {
    const float d = Len(p - (centre + V{-7, -8})) / 30;
    return Mix(Mix(s.enamel, Rgb(255, 255, 255), 0.35f), Scale(s.enamel, 0.55f), d);
  });
  // Emblem: engraved shadow, then a pale metal inlay.
  const float size = s.shape == 1 ? 12.5f : 12.0f;
  // The shield narrows downwards, so its emblem sits higher, where there is more width.
  const V at = centre + V{0, s.shape == 1 ? -2.5f : 0.5f};
  // The point is divided by size to enter unit space and the distance multiplied back into pixels:
  // at size 12, 0.05 becomes 0.6. Without that, Paint would blur the edges, since it expects pixel
  // distances.
  const Sdf emblem = [&s, size, at](V p) { return Emblem(s.emblem, (p - at) * (1 / size)) * size; };
  paint(Grow(Shift(emblem, {0.8f, 1.4f}), 0.8f), Solid(Rgb(10, 4, 20, 0.55f)));
  paint(emblem, [at, size](V p) {
    return Mix(Rgb(255, 252, 236), Rgb(206, 196, 176), (p.y - (at.y - size)) / (2 * size));
  });
  paint([emblem](V p) { return std::fabs(emblem(p) + 0.6f) - 0.45f; },
        [at](V p) { return Rgb(255, 255, 255, p.y < at.y ? 0.5f : 0.0f); });
  // Gloss across the upper half.
  paint(
      [face, centre](V p) {
        // The circle's lowest point is level with the centre, which keeps the gloss to the upper
        // half.
        return Meet(face(p) + 1.5f, Circle(p, centre + V{-4, -26}, 26));
      },
      Solid(Rgb(255, 255, 255, 0.14f)));
}

}  // namespace

cv::plat::RgbaImage DrawBadges() {
  const Col gold = Rgb(236, 186, 70), silver = Rgb(200, 206, 220), bronze = Rgb(196, 124, 70);
  const Col platinum = Rgb(170, 220, 236);
  // An entry's position is its cell in the sheet, so reordering moves badges. Each shape fills one
  // row of four.
  const std::array<BadgeStyle, 16> badges = {{
      {0, bronze, Rgb(150, 70, 40), 0},
      {0, silver, Rgb(70, 90, 150), 4},
      {0, gold, Rgb(190, 40, 50), 3},
      {0, platinum, Rgb(40, 120, 150), 5},
      {1, silver, Rgb(200, 50, 60), 1},
      {1, gold, Rgb(40, 140, 80), 7},
      {1, bronze, Rgb(50, 80, 190), 12},
      {1, platinum, Rgb(120, 60, 170), 13},
      {2, gold, Rgb(30, 150, 150), 8},
      {2, silver, Rgb(220, 110, 30), 6},
      {2, bronze, Rgb(210, 70, 130), 2},
      {2, gold, Rgb(110, 170, 40), 9},
      {3, gold, Rgb(60, 50, 160), 10},
      {3, silver, Rgb(230, 170, 30), 11},
      {3, platinum, Rgb(40, 100, 200), 15},
      {3, gold, Rgb(150, 30, 90), 14},
  }};
  Canvas cv(4 * kBadge, 4 * kBadge);
  for (int i = 0; i < 16; ++i) DrawBadge(cv, i, badges[i]);
  return cv.ToImage();
}

}  // namespace img
