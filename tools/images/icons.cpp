// The icon sheet (Common/icons.png): 8 by 8 cells of 16 by 16 pixels, the options overlay's
// widget icons, the pointer, the graph point and the generic glyphs of the remaining cells.
#include "images/pictures.h"

#include "images/draw_kit.h"

namespace img {

namespace {

// Side of a cell in pixels. The shapes below use literal cell coordinates with 8 as the centre, so
// changing this would move the cells and resize the sheet without scaling the glyphs.
constexpr int kCell = 16;

// The options overlay tints its icons with the drawing colour, so the widget icons are neutral:
// light grey with shading and a dark rim, which any tint turns into a shaded icon of its colour.
const Col kInk = Rgb(255, 255, 255);
// Lower end of the body gradient, and a flat tone for secondary details that should stand back
// from kInk.
const Col kInkLow = Rgb(168, 172, 190);
const Col kRim = Rgb(20, 18, 30);
const Col kFace = Rgb(46, 46, 58);  // dark faces that text is drawn over
// Partly transparent, so what was painted earlier in the cell still shows through it.
const Col kShadow = Rgb(4, 2, 12, 0.45f);

// Cells are numbered row by row from the top left. Cell 26 gives column 26 % 8 = 2 and row 26 / 8
// = 3, so its corner is at (32, 48). The number has to be 0 to 63 to land on the sheet.
void CellArea(int cell, int& ox, int& oy) {
  ox = (cell % 8) * kCell;
  oy = (cell / 8) * kCell;
}

// The drawing functions below reach the canvas through here, which lets them describe shapes in
// cell pixels wherever the cell lies. Paint goes over what the cell already holds, so within a
// cell the order of calls decides what is on top.
void PaintCell(Canvas& cv, int cell, const Sdf& sdf, const Fill& fill, float opacity = 1) {
  int ox, oy;
  CellArea(cell, ox, oy);
  Paint(cv, ox, oy, kCell, kCell, sdf, fill, opacity);
}

// The house style of a glyph: soft shadow, dark rim, light body with a top-down gradient.
void Glyph(Canvas& cv, int cell, const Sdf& body) {
  // The layers go from widest to narrowest, or the rim would hide the body. The shadow reaches 0.9
  // + 1.1 = 2.0 below the body against 0.9 for the rim, so 1.1 pixels of it show underneath, while
  // on the left its 1.1 - 0.6 = 0.5 stays behind the rim.
  PaintCell(cv, cell, Grow(Shift(body, {0.6f, 0.9f}), 1.1f), Solid(kShadow));
  PaintCell(cv, cell, Grow(body, 0.9f), Solid(kRim));
  // The gradient is tied to cell rows 2 to 14 and not to the shape, so a small glyph shows just
  // part of the range and parts at the same height match in tone.
  PaintCell(cv, cell, body, Vertical(kInk, kInkLow, 2, 14));
}

// A glyph with a dark inner face (keys, buttons, screens) over which details or text go.
void FacedGlyph(Canvas& cv, int cell, const Sdf& body, const Sdf& face) {
  // The face is painted last and gets no rim or shadow of its own. It has to lie inside the body,
  // whose uncovered margin then forms the light frame around it.
  Glyph(cv, cell, body);
  PaintCell(cv, cell, face, Vertical(Scale(kFace, 1.25f), kFace, 3, 13));
}

void DrawPointer(Canvas& cv) {
  // The tip sits on the cell's top-left pixel: the pointer's hot spot is that corner.
  const std::vector<V> arrow = {{1.0f, 1.0f},  {1.0f, 13.2f}, {4.3f, 10.4f}, {6.6f, 15.0f},
                                {8.6f, 14.1f}, {6.4f, 9.6f},  {10.4f, 9.6f}};
  const Sdf body = [arrow](V p) { return Polygon(p, arrow); };
  PaintCell(cv, 63, Grow(Shift(body, {0.8f, 0.8f}), 1.2f), Solid(Rgb(4, 2, 12, 0.4f)));
  // The outline grows by the same 1 pixel by which the tip is set in from the corner, so it
  // reaches x 0 and y 0 while the light body begins at (1, 1).
  PaintCell(cv, 63, Grow(body, 1.0f), Solid(Rgb(12, 10, 24)));
  PaintCell(cv, 63, body, [](V p) {
    // The blend starts at the tip, y 1, with pure white and reaches the bluish tone at y 14, near
    // the end of the tail.
    Col c = Mix(Rgb(255, 255, 255), Rgb(196, 200, 236), (p.y - 1) / 13);
    return c;
  });
  // A thin lit edge along the left side catches the eye without changing the silhouette.
  PaintCell(
      cv, 63,
      [](V p) {
        // The body's left edge is at x 1, so a thin line at x 1.9 lies wholly on the light fill
        // and leaves the dark outline untouched.
        return Segment(p, {1.9f, 2.6f}, {1.9f, 10.5f}, 0.35f);
      },
      Solid(Rgb(255, 255, 255, 0.9f)));
}

void DrawTestSprite(Canvas& cv) {
  const Sdf orb = [](V p) { return Circle(p, {8, 8}, 6.2f); };
  PaintCell(cv, 0, Grow(orb, 1.0f), Solid(Rgb(30, 10, 50)));
  PaintCell(cv, 0, orb, [](V p) {
    // Distance is taken from a light point up and left of the centre, which makes the disc look
    // like a ball. The inner blend completes at 8.5 / 1.4, about 6.1 pixels, and the outer one at
    // 8.5 / 1.1, about 7.7, before the far edge some 9 pixels away.
    const float d = Len(p - V{6.2f, 5.8f}) / 8.5f;
    return Mix(Mix(Rgb(255, 220, 255), Rgb(190, 90, 255), d * 1.4f), Rgb(70, 30, 170), d * 1.1f);
  });
  PaintCell(
      cv, 0,
      [](V p) {
        return Circle(p, {6.0f, 5.5f}, 1.6f);
      },
      Solid(Rgb(255, 255, 255, 0.85f)));
}

// Painted without Glyph, because its shadow would add weight at the lower right, while this dot
// has to look centred on (8, 8). The rim is the same width all round for that reason.
void DrawGraphPoint(Canvas& cv) {
  const Sdf dot = [](V p) { return Circle(p, {8, 8}, 3.6f); };
  PaintCell(cv, 7, Grow(dot, 1.0f), Solid(Rgb(18, 16, 28)));
  PaintCell(cv, 7, dot, [](V p) {
    return Mix(Rgb(255, 255, 255), Rgb(170, 170, 180), Len(p - V{7.0f, 6.8f}) / 4.6f);
  });
}

void DrawKeyCap(Canvas& cv) {
  // A keycap seen from above the front: a light rim, a thicker front edge and a dark top face
  // for the key's name, which is drawn over its centre.
  const Sdf body = [](V p) { return Box(p, {8, 8}, {6.6f, 6.6f}, 2.6f); };
  // The face sits higher than the body. The body spans y 1.4 to 14.6 and the face 2.7 to 11.5,
  // which leaves 1.3 pixels above and 3.1 below, and that lower margin reads as the front edge.
  const Sdf face = [](V p) { return Box(p, {8, 7.1f}, {4.7f, 4.4f}, 1.8f); };
  Glyph(cv, 3, body);
  PaintCell(cv, 3, face, Vertical(Rgb(72, 72, 86), Rgb(44, 44, 56), 3, 12));
  PaintCell(
      cv, 3,
      [](V p) {
        // Lies just inside the face's upper edge at y 2.7, so it must be painted after the face.
        return Segment(p, {4.4f, 2.9f}, {11.6f, 2.9f}, 0.3f);
      },
      Solid(Rgb(140, 140, 160, 0.8f)));
}

void DrawHat(Canvas& cv) {
  const Sdf cross = [](V p) {
    // Two crossed bars make one shape before Glyph sees them, so the rim follows the outer outline
    // and does not cut across the middle.
    return Union(Box(p, {8, 8}, {2.6f, 6.6f}, 1.0f), Box(p, {8, 8}, {6.6f, 2.6f}, 1.0f));
  };
  Glyph(cv, 8, cross);
  const std::vector<std::vector<V>> arrows = {{{8, 2.6f}, {6.3f, 4.8f}, {9.7f, 4.8f}},
                                              {{8, 13.4f}, {6.3f, 11.2f}, {9.7f, 11.2f}},
                                              {{2.6f, 8}, {4.8f, 6.3f}, {4.8f, 9.7f}},
                                              {{13.4f, 8}, {11.2f, 6.3f}, {11.2f, 9.7f}}};
  // Each triangle points outwards on its arm of the cross. The lambda captures a copy of the
  // points, so the shape does not depend on the loop variable.
  for (const auto& a : arrows) {
    PaintCell(
        cv, 8, [a](V p) { return Polygon(p, a); }, Solid(kFace));
  }
  PaintCell(
      cv, 8,
      [](V p) {
        return Circle(p, {8, 8}, 1.5f);
      },
      Solid(Rgb(90, 90, 104)));
}

void DrawAxis(Canvas& cv) {
  // A stick leaning right on its base: the axis name is drawn over the cell's top-left corner.
  const Sdf base = [](V p) { return Box(p, {9.5f, 13.0f}, {5.2f, 1.8f}, 1.6f); };
  const Sdf stick = [](V p) { return Segment(p, {9.2f, 12.0f}, {11.6f, 5.6f}, 1.1f); };
  const Sdf ball = [](V p) { return Circle(p, {11.8f, 4.9f}, 2.6f); };
  // The parts are joined for the shadow and rim only. Running Glyph on each part would draw dark
  // rims where they meet, so the joint outline goes first and the parts are then shaded one by
  // one, from back to front: base, stick, ball.
  const Sdf all = [=](V p) { return Union(Union(base(p), stick(p)), ball(p)); };
  PaintCell(cv, 9, Grow(Shift(all, {0.6f, 0.9f}), 1.1f), Solid(kShadow));
  PaintCell(cv, 9, Grow(all, 0.9f), Solid(kRim));
  PaintCell(cv, 9, base, Vertical(kInkLow, Scale(kInkLow, 0.7f), 11, 15));
  PaintCell(cv, 9, stick, Solid(Scale(kInkLow, 0.85f)));
  // Brightest at a point up and left of the ball's centre, the same lighting direction as the
  // other round shapes here.
  PaintCell(cv, 9, ball, [](V p) { return Mix(kInk, kInkLow, Len(p - V{11.0f, 4.0f}) / 3.2f); });
  // Movement arrows at the lower left.
  PaintCell(
      cv, 9,
      [](V p) {
        return Polygon(p, {{1.2f, 8.6f}, {3.6f, 6.6f}, {3.6f, 10.6f}});
      },
      Solid(kInk));
  PaintCell(
      cv, 9,
      [](V p) {
        return Polygon(p, {{6.6f, 8.6f}, {4.4f, 6.6f}, {4.4f, 10.6f}});
      },
      Solid(kInkLow));
}

void DrawPadButton(Canvas& cv) {
  const Sdf body = [](V p) { return Circle(p, {8, 8.3f}, 6.9f); };
  // The face is raised 0.9 above the body's centre. That leaves about 1 pixel of light rim at the
  // top and 2.8 at the bottom, so the button seems to stand up from the surface.
  const Sdf face = [](V p) { return Circle(p, {8, 7.4f}, 5.0f); };
  Glyph(cv, 10, body);
  PaintCell(cv, 10, face, [](V p) {
    return Mix(Rgb(84, 84, 100), Rgb(40, 40, 52), Len(p - V{6.5f, 5.5f}) / 6.5f);
  });
}

// half is half the width and height of the glass; the frame adds 1.1 on each side and the stand
// hangs from the frame's lower edge. The foot ends at y 10.8 + half.y, so 3.9 gives 14.7, and a
// much taller glass would push the stand out of the cell.
void DrawMonitor(Canvas& cv, int cell, V half) {
  // Row of the glass's upper edge, from which the reflection is measured so that it moves with the
  // size.
  const float top = 7.2f - half.y;
  const Sdf frame = [=](V p) {
    const float screen = Box(p, {8, 7.2f}, {half.x + 1.1f, half.y + 1.1f}, 1.2f);
    const float neck = Box(p, {8, 7.2f + half.y + 1.6f}, {1.1f, 1.2f});
    const float foot = Box(p, {8, 7.2f + half.y + 2.9f}, {3.6f, 0.7f}, 0.7f);
    return Union(Union(screen, neck), foot);
  };
  Glyph(cv, cell, frame);
  PaintCell(
      cv, cell,
      [=](V p) {
        return Box(p, {8, 7.2f}, half, 0.4f);
      },
      [=](V p) {
        // A dark glass with a diagonal reflection.
        const float band = std::fabs((p.x - 8) * 0.55f + (p.y - top) - half.y * 0.6f);
        // band is 0 along a slanted line that climbs 0.55 pixels for each pixel to the right. For
        // half.y 3.9 it crosses x 8 at y 3.3 + 2.34 = 5.64. The glass is lightest within 0.4 of
        // that line and fully dark from 1.6 on.
        return Mix(Rgb(120, 130, 170), Rgb(40, 42, 60), Smooth(0.4f, 1.6f, band));
      });
}

void DrawWindowed(Canvas& cv) {
  const Sdf back = [](V p) { return Box(p, {9.6f, 6.4f}, {4.9f, 4.0f}, 0.8f); };
  const Sdf front = [](V p) { return Box(p, {6.4f, 9.6f}, {4.9f, 4.0f}, 0.8f); };
  Glyph(cv, 13, back);
  PaintCell(
      cv, 13,
      [](V p) {
        // The face leaves a wide strip free above it as a title bar: the window starts at y 2.4
        // and the face at 5.2, while the bottom margin is just 0.8.
        return Box(p, {9.6f, 7.4f}, {3.9f, 2.2f});
      },
      Solid(kFace));
  // The front window comes after the back one is finished, face included. Its shadow and rim then
  // fall on the back window and keep the two apart where they overlap.
  Glyph(cv, 13, front);
  PaintCell(
      cv, 13,
      [](V p) {
        return Box(p, {6.4f, 10.6f}, {3.9f, 2.2f});
      },
      Vertical(Rgb(80, 84, 104), kFace, 8, 13));
  PaintCell(
      cv, 13,
      [](V p) {
        // The dot sits in the front window's title bar, which runs from y 5.6 to 8.4.
        return Circle(p, {9.3f, 6.85f}, 0.6f);
      },
      Solid(kFace));
}

void DrawFullscreen(Canvas& cv) {
  const Sdf corners = [](V p) {
    // A huge start value is the neutral element for Union, so the first corner replaces it.
    float d = 1e9f;
    for (V s : {V{1, 1}, V{-1, 1}, V{1, -1}, V{-1, -1}}) {
      const V c = {8 + s.x * 5.6f, 8 + s.y * 5.6f};
      // Each corner is an L whose arms run back towards the middle. For s = (1, 1) the bend is at
      // (13.6, 13.6) and the arms end at (13.6, 10.2) and (10.2, 13.6).
      d = Union(d, Polyline(p, {{c.x, c.y - s.y * 3.4f}, c, {c.x - s.x * 3.4f, c.y}}, 1.05f));
    }
    return d;
  };
  const Sdf screen = [](V p) { return Box(p, {8, 8}, {2.9f, 2.9f}, 0.7f); };
  Glyph(cv, 14, corners);
  // A second glyph in the same cell, with its own shadow and rim over the corners, so it stays a
  // separate piece instead of merging with them.
  FacedGlyph(cv, 14, screen, [](V p) { return Box(p, {8, 8}, {1.9f, 1.9f}, 0.3f); });
}

void DrawFilmStrip(Canvas& cv, int cell, bool skip) {
  const Sdf strip = [](V p) { return Box(p, {8, 8}, {5.6f, 7.2f}, 0.8f); };
  Glyph(cv, cell, strip);
  for (int i = 0; i < 4; ++i) {
    // The holes lie at y 2.6, 6.2, 9.8 and 13.4, on both edges. They end at x 4.2 and start again
    // at 11.8, clear of the frames, which span 4.8 to 11.2.
    const float y = 2.6f + i * 3.6f;
    for (float x : {3.6f, 12.4f}) {
      PaintCell(
          cv, cell,
          [=](V p) {
            return Box(p, {x, y}, {0.6f, 0.7f}, 0.2f);
          },
          Solid(kFace));
    }
  }
  for (int i = 0; i < 3; ++i) {
    const float y = 3.6f + i * 4.4f;
    // With skip set, the middle of the three frames, centred at y 8, gets a slash in place of a
    // picture. Without it the three look alike.
    const bool empty = skip && i == 1;
    const Sdf frame = [=](V p) { return Box(p, {8, y}, {3.2f, 1.7f}, 0.4f); };
    PaintCell(cv, cell, frame, Solid(kFace));
    if (!empty) {
      // A negative amount shrinks the shape, so a dark border 0.8 wide remains around the light
      // picture. The gradient follows y, giving each frame its own full range.
      PaintCell(cv, cell, Grow(frame, -0.8f), Vertical(kInk, kInkLow, y - 1.5f, y + 1.5f));
    } else {
      PaintCell(
          cv, cell,
          [=](V p) {
            return Segment(p, {5.6f, y + 1.0f}, {10.4f, y - 1.0f}, 0.4f);
          },
          Solid(kInkLow));
    }
  }
}

void DrawSlider(Canvas& cv) {
  // Two halves of one groove (left end rounded in cell 21, right end in cell 22), stretched
  // sideways by the overlay, and a knob in cell 23 that sits centred on its value.
  for (int cell : {21, 22}) {
    const bool left = cell == 21;
    const Sdf groove = [left](V p) {
      const float cx = left ? 13.0f : 3.0f;
      // The bar is far longer than the cell, so one end lies outside it. In cell 21 it spans x 0.8
      // to 25.2 and shows just its rounded left end; in cell 22 it spans -9.2 to 15.2. Both use
      // the same heights, so the halves join without a step.
      return Box(p, {cx, 8}, {12.2f, 3.0f}, 3.0f);
    };
    PaintCell(cv, cell, Grow(groove, 0.9f), Solid(kRim));
    // The gradient runs from dark to light, the reverse of Glyph's, which makes the groove look
    // sunken. There is no shadow here either.
    PaintCell(cv, cell, groove, Vertical(kInkLow, kInk, 5, 11));
    PaintCell(
        cv, cell,
        [left](V p) {
          // The dark channel is set a little above the groove's middle, so the light lip is wider
          // below it, 2.1 against 1.3 pixels.
          return Box(p, {left ? 13.0f : 3.0f, 7.6f}, {12.2f, 1.3f}, 1.3f);
        },
        Vertical(Rgb(30, 30, 40), Rgb(70, 70, 84), 6, 9));
  }
  // Knob and grip lines are symmetric about x 8, which is what keeps the knob centred on its
  // value.
  const Sdf knob = [](V p) { return Box(p, {8, 8}, {3.4f, 6.6f}, 2.4f); };
  Glyph(cv, 23, knob);
  for (float y : {6.0f, 8.0f, 10.0f}) {
    PaintCell(
        cv, 23,
        [y](V p) {
          return Segment(p, {6.3f, y}, {9.7f, y}, 0.42f);
        },
        Solid(Rgb(110, 110, 126)));
  }
}

// Shared by cells 24 and 28 so that both speakers are identical. It stops at x 8 and leaves the
// right half of the cell for the waves or the cross.
Sdf SpeakerShape() {
  return [](V p) {
    return Polygon(
        p, {{1.6f, 5.8f}, {4.2f, 5.8f}, {8.0f, 2.4f}, {8.0f, 13.6f}, {4.2f, 10.2f}, {1.6f, 10.2f}});
  };
}
float Arc(V p, V c, float r, float half_width, float max_angle_deg) {
  // An arc of a ring opening to the right, up to max_angle_deg either side of the horizontal.
  const V q = p - c;
  // Taking the absolute value of q.y folds the lower half onto the upper one, so the angle is 0 to
  // 180 degrees and a single comparison covers both ends of the arc.
  const float angle = std::atan2(std::fabs(q.y), q.x) * 180 / kPi;
  const float ring = std::fabs(Len(q) - r) - half_width;
  // Between the ends the nearest point of the arc lies straight in or out from the centre, so the
  // plain ring distance holds.
  if (angle <= max_angle_deg) return ring;
  const float a = max_angle_deg * kPi / 180;
  // Beyond the ends the distance is to the end point on the same side as p, which gives round
  // caps. With c = (8, 8), r 3.6 and 50 degrees, a point above the centre is measured from about
  // (10.3, 5.2).
  const V end = {c.x + r * std::cos(a), c.y + (q.y < 0 ? -1 : 1) * r * std::sin(a)};
  return Len(p - end) - half_width;
}

void DrawAudioIcons(Canvas& cv) {
  const Sdf speaker = SpeakerShape();
  // 24: speaker with sound waves.
  Glyph(cv, 24, [speaker](V p) {
    // The waves cover radii 2.8 to 4.4 and 5.6 to 7.2, so a gap of 1.2 separates them and the
    // outer one ends at x 15.2.
    return Union(speaker(p),
                 Union(Arc(p, {8.0f, 8}, 3.6f, 0.8f, 50), Arc(p, {8.0f, 8}, 6.4f, 0.8f, 50)));
  });
  // 25: headphones.
  Glyph(cv, 25, [](V p) {
    // The box being cut away starts at y 12.6 - 4.0 = 8.6, the ring's centre, so just the upper
    // half remains as the band. The cups begin at y 8.1 and cover its cut ends.
    const float band = Cut(Ring(p, {8, 8.6f}, 5.6f, 0.9f), Box(p, {8, 12.6f}, {8, 4.0f}));
    const float cups = Union(Box(p, {2.9f, 10.8f}, {1.5f, 2.7f}, 1.2f),
                             Box(p, {13.1f, 10.8f}, {1.5f, 2.7f}, 1.2f));
    return Union(band, cups);
  });
  // 26: a sound chip with pins.
  FacedGlyph(
      cv, 26,
      [](V p) {
        float d = Box(p, {8, 8}, {4.4f, 4.4f}, 0.8f);
        for (int i = 0; i < 3; ++i) {
          // The same three positions, 5.2, 8.0 and 10.8, serve as x for the top and bottom pins
          // and as y for the side pins.
          const float t = 5.2f + i * 2.8f;
          d = Union(d, Box(p, {t, 1.9f}, {0.55f, 1.4f}));
          d = Union(d, Box(p, {t, 14.1f}, {0.55f, 1.4f}));
          d = Union(d, Box(p, {1.9f, t}, {1.4f, 0.55f}));
          d = Union(d, Box(p, {14.1f, t}, {1.4f, 0.55f}));
        }
        return d;
      },
      [](V p) {
        return Box(p, {8, 8}, {2.8f, 2.8f}, 0.4f);
      });
  PaintCell(
      cv, 26,
      [](V p) {
        return Circle(p, {6.6f, 6.6f}, 0.7f);
      },
      Solid(kInkLow));
  // 27: a pair of music notes.
  Glyph(cv, 27, [](V p) {
    // The second note is the first one moved 7 to the right and 1.6 up. Heads, stems and the
    // slanted beam share that rise, so a change to one of them needs the others to follow.
    float d = Union(Circle(p, {4.4f, 12.2f}, 2.3f), Circle(p, {11.4f, 10.6f}, 2.3f));
    d = Union(d, Segment(p, {6.2f, 12.0f}, {6.2f, 3.4f}, 0.75f));
    d = Union(d, Segment(p, {13.2f, 10.4f}, {13.2f, 1.8f}, 0.75f));
    d = Union(d, Polygon(p, {{5.5f, 2.7f}, {13.9f, 1.1f}, {13.9f, 3.9f}, {5.5f, 5.5f}}));
    return d;
  });
  // 28: speaker, silenced.
  Glyph(cv, 28, [speaker](V p) {
    return Union(speaker(p), Union(Segment(p, {10.2f, 5.6f}, {14.4f, 10.4f}, 0.85f),
                                   Segment(p, {10.2f, 10.4f}, {14.4f, 5.6f}, 0.85f)));
  });
  // 29: a wave on a dark panel.
  FacedGlyph(
      cv, 29,
      [](V p) {
        return Box(p, {8, 8}, {6.6f, 5.6f}, 1.6f);
      },
      [](V p) {
        return Box(p, {8, 8}, {5.2f, 4.2f}, 0.8f);
      });
  PaintCell(
      cv, 29,
      [](V p) {
        float d = 1e9f;
        V prev = {3.2f, 8};
        // One sine period from x 3.2 to 12.8, drawn as 24 short segments. The minus sign makes it
        // rise first, since y grows downwards: i = 6 gives x 5.6 and y 5.4. prev starts at the
        // point for i = 0, so the chain has no gap.
        for (int i = 1; i <= 24; ++i) {
          const float x = 3.2f + 9.6f * i / 24;
          const V cur = {x, 8 - 2.6f * std::sin((x - 3.2f) / 9.6f * 2 * kPi)};
          d = std::min(d, Segment(p, prev, cur, 0.6f));
          prev = cur;
        }
        return d;
      },
      Solid(kInk));
}

// The generic glyphs that fill the sheet's remaining cells. Coordinates are cell pixels.
std::vector<std::pair<int, Sdf>> GenericGlyphs() {
  // Pairs of cell number and body shape, which FillUnusedCells passes to Glyph. A number must
  // appear once and not belong to a cell painted elsewhere, or two icons would be drawn over each
  // other. Details are cut out as holes: the rim grows 0.9 into a hole from both sides, so cuts up
  // to 1.8 wide come out as dark lines.
  std::vector<std::pair<int, Sdf>> g;
  g.push_back({1, [](V p) {
                 return Polyline(p, {{3.0f, 8.4f}, {6.6f, 11.8f}, {13.0f, 4.2f}}, 1.3f);
               }});
  g.push_back(
      {2, [](V p) {
         return Union(Segment(p, {4, 4}, {12, 12}, 1.3f), Segment(p, {12, 4}, {4, 12}, 1.3f));
       }});
  auto arrow = [](float turn) {
    return [turn](V p) {
      // The sample point is turned backwards about the cell's centre and tested against the
      // upright arrow, which has the same effect as turning the arrow itself. turn is in degrees
      // and is captured by value, because the returned shape outlives this call.
      const V q = Rot(p - V{8, 8}, -turn) + V{8, 8};
      return Union(Polygon(q, {{8, 2.0f}, {13.4f, 7.8f}, {2.6f, 7.8f}}),
                   Box(q, {8, 10.6f}, {2.0f, 3.4f}, 0.5f));
    };
  };
  g.push_back({4, arrow(0)});
  g.push_back({5, arrow(180)});
  g.push_back({6, arrow(270)});
  g.push_back({15, arrow(90)});
  g.push_back(
      {16, [](V p) {
         return Union(Box(p, {8, 8}, {1.4f, 5.6f}, 0.6f), Box(p, {8, 8}, {5.6f, 1.4f}, 0.6f));
       }});
  g.push_back({17, [](V p) { return Box(p, {8, 8}, {5.6f, 1.5f}, 0.6f); }});
  // The star's points are computed once when the lambda is made, not for each sample. Subtracting
  // 0.3 from the distance moves the outline outwards and rounds its tips.
  g.push_back(
      {20, [star = StarPoints({8, 8.5f}, 6.8f, 2.9f, 5)](V p) { return Polygon(p, star) - 0.3f; }});
  g.push_back(
      {30, [](V p) {
         const float lobes = Union(Circle(p, {5.3f, 6.2f}, 3.1f), Circle(p, {10.7f, 6.2f}, 3.1f));
         // The triangle starts at about the lobes' full width, and the smooth join softens the
         // notches where they meet.
         return SmoothUnion(lobes, Polygon(p, {{2.3f, 7.4f}, {13.7f, 7.4f}, {8, 13.6f}}), 0.8f);
       }});
  g.push_back({31, [](V p) {  // gear
                 const V q = p - V{8, 8};
                 const float a = std::atan2(q.y, q.x);
                 // The outline radius swings between 5.0 and 6.5 eight times round the circle. At
                 // angle 0 the cosine is 1 and a tooth stands at 6.5; at 22.5 degrees it is -1 and
                 // the radius is 5.0. The narrow range of 0.25 either way makes the flanks steep.
                 const float teeth = 5.0f + 1.5f * Smooth(-0.25f, 0.25f, std::cos(a * 8));
                 // With a radius that depends on the angle this is not an exact distance on the
                 // flanks; the factor 0.9 lowers it slightly without moving the outline, where the
                 // value is 0.
                 return Cut(Len(q) - teeth, Circle(p, {8, 8}, 2.0f)) * 0.9f;
               }});
  g.push_back({32, [](V p) {  // padlock
                 // The cut removes the ring below its centre at y 6. The legs carry on from there
                 // at x 8 - 3.2 and 8 + 3.2 with the same thickness, and end inside the body,
                 // which starts at y 7.2.
                 const float shackle = Cut(Ring(p, {8, 6.0f}, 3.2f, 0.95f), Box(p, {8, 9}, {6, 3}));
                 const float legs = Union(Box(p, {4.8f, 7.4f}, {0.95f, 1.6f}),
                                          Box(p, {11.2f, 7.4f}, {0.95f, 1.6f}));
                 const float body = Cut(Box(p, {8, 10.8f}, {5.2f, 3.6f}, 1.0f),
                                        Segment(p, {8, 10.0f}, {8, 11.8f}, 0.8f));
                 return Union(Union(shackle, legs), body);
               }});
  g.push_back({33, [](V p) {  // magnifier
                 return Union(Ring(p, {6.8f, 6.8f}, 3.9f, 1.1f),
                              Segment(p, {9.8f, 9.8f}, {13.4f, 13.4f}, 1.5f));
               }});
  g.push_back({34, [](V p) {  // house
                 const float roof = Polygon(p, {{8, 1.8f}, {14.6f, 8.2f}, {1.4f, 8.2f}});
                 const float walls = Box(p, {8, 10.6f}, {4.6f, 3.6f});
                 // The door reaches y 14.4, past the walls' end at 14.2, so it is open at the
                 // bottom.
                 return Cut(Union(roof, walls), Box(p, {8, 12.0f}, {1.3f, 2.4f}));
               }});
  g.push_back({35, [](V p) {
                 return Polygon(p, {{4.0f, 2.4f}, {13.2f, 8}, {4.0f, 13.6f}}) - 0.4f;
               }});
  g.push_back({36, [](V p) {
                 return Union(Box(p, {5.2f, 8}, {1.9f, 5.6f}, 0.6f),
                              Box(p, {10.8f, 8}, {1.9f, 5.6f}, 0.6f));
               }});
  g.push_back({37, [](V p) { return Box(p, {8, 8}, {5.2f, 5.2f}, 1.0f); }});
  g.push_back({38, [](V p) {
                 return Union(Polygon(p, {{2.4f, 3.0f}, {10.0f, 8}, {2.4f, 13.0f}}),
                              Box(p, {12.2f, 8}, {1.2f, 5.0f}, 0.4f));
               }});
  // Mirror image of cell 38: matching x values add up to 16, so the two should be changed
  // together.
  g.push_back({39, [](V p) {
                 return Union(Polygon(p, {{13.6f, 3.0f}, {6.0f, 8}, {13.6f, 13.0f}}),
                              Box(p, {3.8f, 8}, {1.2f, 5.0f}, 0.4f));
               }});
  g.push_back({40, [](V p) {  // refresh: an arc with an arrowhead
                 const V q = p - V{8, 8.4f};
                 const float a = std::atan2(q.y, q.x) * 180 / kPi;
                 float ring = Ring(p, {8, 8.4f}, 4.8f, 1.1f);
                 // Angles are negative above the centre because y grows downwards. The ring is
                 // dropped from just left of the top round to the upper right, and the arrowhead's
                 // base at x 8.2 stands at the start of that gap.
                 if (a < -20 && a > -95) ring = 1e9f;
                 const float head = Polygon(p, {{8.2f, 0.8f}, {12.4f, 3.6f}, {8.2f, 6.4f}});
                 return Union(ring, head);
               }});
  g.push_back({41, [](V p) {  // information
                 const float disc = Circle(p, {8, 8}, 6.8f);
                 const float mark =
                     Union(Circle(p, {8, 4.6f}, 1.2f), Box(p, {8, 9.8f}, {1.1f, 3.0f}, 0.4f));
                 return Cut(disc, mark);
               }});
  g.push_back({42, [](V p) {  // warning
                 const float tri = Polygon(p, {{8, 1.6f}, {14.8f, 13.8f}, {1.2f, 13.8f}}) - 0.5f;
                 const float mark =
                     Union(Segment(p, {8, 6.0f}, {8, 9.4f}, 1.0f), Circle(p, {8, 11.8f}, 1.0f));
                 return Cut(tri, mark);
               }});
  g.push_back({43, [](V p) {  // trophy
                 float d = Box(p, {8, 4.8f}, {4.0f, 2.8f}, 0.6f);
                 d = SmoothUnion(d, Circle(p, {8, 6.6f}, 3.6f), 0.6f);
                 // The handles are whole rings centred near the cup's sides; their inner halves
                 // vanish into the cup.
                 d = Union(d, Ring(p, {3.6f, 5.6f}, 1.9f, 0.7f));
                 d = Union(d, Ring(p, {12.4f, 5.6f}, 1.9f, 0.7f));
                 d = Union(d, Box(p, {8, 11.0f}, {1.0f, 1.6f}));
                 d = Union(d, Box(p, {8, 13.4f}, {3.8f, 1.2f}, 0.5f));
                 return d;
               }});
  g.push_back({44, [](V p) {  // flag
                 const float pole = Box(p, {3.4f, 8.2f}, {0.9f, 6.6f}, 0.4f);
                 const float cloth = Polygon(
                     p, {{4.2f, 2.2f}, {13.8f, 3.4f}, {11.2f, 6.0f}, {13.8f, 8.6f}, {4.2f, 9.6f}});
                 return Union(pole, cloth);
               }});
  g.push_back({45, [](V p) {  // clock
                 const float face = Circle(p, {8, 8}, 6.8f);
                 const float hands = Union(Segment(p, {8, 8}, {8, 3.8f}, 0.75f),
                                           Segment(p, {8, 8}, {11.0f, 9.6f}, 0.75f));
                 return Cut(face, hands);
               }});
  g.push_back({46, [](V p) {  // folder
                 const float tab = Box(p, {5.2f, 4.0f}, {3.2f, 1.6f}, 0.8f);
                 const float body = Box(p, {8, 9.0f}, {6.6f, 4.6f}, 1.0f);
                 return Union(tab, body);
               }});
  g.push_back(
      {47, [](V p) {  // disk
         const float body = Polygon(p, {{2, 2}, {12.2f, 2}, {14, 3.8f}, {14, 14}, {2, 14}}) - 0.3f;
         const float shutter = Box(p, {7.6f, 4.2f}, {3.6f, 2.0f}, 0.3f);
         const float label = Box(p, {8, 11.0f}, {4.2f, 2.3f}, 0.4f);
         // These openings are wider than 1.8, so the rim lines their edges and does not fill them
         // as it does with thin cuts.
         return Cut(Cut(body, shutter), label);
       }});
  g.push_back({48, [](V p) {  // bin
                 const float lid = Union(Box(p, {8, 3.6f}, {5.6f, 0.9f}, 0.4f),
                                         Box(p, {8, 2.2f}, {1.8f, 0.9f}, 0.4f));
                 const float body =
                     Polygon(p, {{3.2f, 5.4f}, {12.8f, 5.4f}, {11.8f, 14.2f}, {4.2f, 14.2f}});
                 float slots = 1e9f;
                 for (float x : {6.2f, 8.0f, 9.8f})
                   slots = Union(slots, Segment(p, {x, 7.4f}, {x, 12.2f}, 0.45f));
                 return Union(lid, Cut(body, slots));
               }});
  g.push_back({49, [](V p) {  // person
                 const float head = Circle(p, {8, 4.8f}, 3.0f);
                 // p.y - 14.2 is negative above that row, so Meet keeps the part of the circle
                 // above it and gives the shoulders a flat base. The head ends 1.2 above the body,
                 // a gap the two rims close.
                 const float body = Meet(Circle(p, {8, 15.6f}, 6.6f), p.y - 14.2f);
                 return Union(head, body);
               }});
  g.push_back({50, [](V p) {  // globe
                 const float disc = Circle(p, {8, 8}, 6.8f);
                 float lines = std::fabs(p.y - 8) - 0.5f;
                 lines = Union(lines, std::fabs(p.x - 8) - 0.5f);
                 const V q = p - V{8, 8};
                 // Doubling x turns a circle of radius 6.6 into an ellipse 3.3 wide and 6.6 high
                 // from its centre, the curved meridians. Halving the result undoes the stretch
                 // sideways, so the line keeps its thickness there.
                 lines = Union(lines, std::fabs(Len(V{q.x * 2.0f, q.y}) - 6.6f) / 2.0f - 0.45f);
                 // The lines would run on without end, so they are limited to radius 5.6, which
                 // leaves a closed border of 1.2 on the disc of 6.8.
                 return Cut(disc, Meet(lines, Circle(p, {8, 8}, 5.6f)));
               }});
  g.push_back({51, [](V p) {  // envelope
                 const float body = Box(p, {8, 8.4f}, {6.6f, 4.6f}, 0.8f);
                 const float fold = Polyline(p, {{2.2f, 4.8f}, {8, 9.4f}, {13.8f, 4.8f}}, 0.55f);
                 return Cut(body, fold);
               }});
  g.push_back({52, [](V p) {  // eye
                 // The overlap of two large circles, one centred below and one above, forms the
                 // almond shape: y 4.8 to 11.2, with corners about 7 pixels either side of the
                 // centre.
                 const float lens = Meet(Circle(p, {8, 14.2f}, 9.4f), Circle(p, {8, 1.8f}, 9.4f));
                 const float iris = Cut(Circle(p, {8, 8}, 2.7f), Circle(p, {7.2f, 7.2f}, 0.8f));
                 return Union(Cut(lens, Circle(p, {8, 8}, 3.6f)), iris);
               }});
  g.push_back({53, [](V p) {  // bell
                 const float dome = SmoothUnion(Circle(p, {8, 6.8f}, 4.4f),
                                                Box(p, {8, 10.2f}, {4.8f, 2.0f}, 0.4f), 1.2f);
                 const float rim = Box(p, {8, 12.2f}, {6.4f, 0.9f}, 0.6f);
                 return Union(Union(dome, rim),
                              Union(Circle(p, {8, 14.2f}, 1.4f), Circle(p, {8, 2.0f}, 1.1f)));
               }});
  g.push_back({54, [](V p) {  // bolt
                 return Polygon(p, {{9.6f, 1.0f},
                                    {3.4f, 9.0f},
                                    {7.6f, 9.0f},
                                    {6.0f, 15.0f},
                                    {12.6f, 6.6f},
                                    {8.4f, 6.6f}});
               }});
  g.push_back({55, [](V p) {  // camera
                 const float body = Union(Box(p, {8, 9.0f}, {6.6f, 4.4f}, 1.2f),
                                          Box(p, {8, 4.0f}, {2.6f, 1.4f}, 0.6f));
                 // The opening has radius 3.2 and the lens 1.8. The gap of 1.4 is narrow enough
                 // for the rim to fill, so it shows as a dark ring.
                 return Union(Cut(body, Circle(p, {8, 9.0f}, 3.2f)), Circle(p, {8, 9.0f}, 1.8f));
               }});
  g.push_back({56, [](V p) {  // power
                 const V q = p - V{8, 8.6f};
                 // With these arguments the angle is 0 straight up and grows to either side, so
                 // one test on its absolute value opens a gap of 70 degrees at the top for the
                 // upright bar.
                 const float a = std::atan2(q.x, -q.y) * 180 / kPi;
                 float ring = Ring(p, {8, 8.6f}, 5.4f, 1.1f);
                 if (std::fabs(a) < 35) ring = 1e9f;
                 return Union(ring, Segment(p, {8, 1.8f}, {8, 8.0f}, 1.1f));
               }});
  g.push_back({57, [](V p) {  // signal bars
                 float d = 1e9f;
                 for (int i = 0; i < 4; ++i) {
                   const float h = 2.4f + i * 2.9f;
                   // The centre is half a height above y 14.2, so the bars share one base line
                   // while h grows through 2.4, 5.3, 8.2 and 11.1. A step of 3.4 leaves 1 pixel
                   // between bars 2.4 wide.
                   d = Union(d, Box(p, {2.9f + i * 3.4f, 14.2f - h / 2}, {1.2f, h / 2}, 0.4f));
                 }
                 return d;
               }});
  g.push_back(
      {58, [](V p) {  // shield
         const float top = Box(p, {8, 5.2f}, {5.8f, 3.6f}, 0.8f);
         const float point = Meet(Circle(p, {1.0f, 6.4f}, 12.0f), Circle(p, {15.0f, 6.4f}, 12.0f));
         // The two circles overlap in a lens with a tip at either end. 4.0 - p.y is negative below
         // row 4, so Meet drops the upper tip and keeps the lower one as the shield's point.
         return Union(top, Meet(point, 4.0f - p.y));
       }});
  g.push_back({59, [](V p) {  // crown
                 const float body = Polygon(p, {{2.0f, 12.4f},
                                                {1.8f, 4.8f},
                                                {5.2f, 8.2f},
                                                {8, 3.2f},
                                                {10.8f, 8.2f},
                                                {14.2f, 4.8f},
                                                {14.0f, 12.4f}});
                 float tips = Union(Circle(p, {1.9f, 4.2f}, 1.3f), Circle(p, {14.1f, 4.2f}, 1.3f));
                 tips = Union(tips, Circle(p, {8, 2.6f}, 1.3f));
                 return Union(Union(body, tips), Box(p, {8, 13.6f}, {6.0f, 0.9f}, 0.4f));
               }});
  g.push_back(
      {60, [](V p) {  // gem
         return Polygon(p, {{4.6f, 2.6f}, {11.4f, 2.6f}, {14.4f, 6.2f}, {8, 14.2f}, {1.6f, 6.2f}});
       }});
  g.push_back({61, [](V p) {  // target
                 // The gaps between dot, inner ring and outer ring are 0.9 and 1.2 wide, so the
                 // rims fill them with dark circles.
                 return Union(Union(Ring(p, {8, 8}, 5.8f, 1.0f), Ring(p, {8, 8}, 2.7f, 0.9f)),
                              Circle(p, {8, 8}, 0.9f));
               }});
  g.push_back({62, [](V p) {  // hourglass
                 const float caps = Union(Box(p, {8, 1.9f}, {5.4f, 0.9f}, 0.4f),
                                          Box(p, {8, 14.1f}, {5.4f, 0.9f}, 0.4f));
                 const float glass =
                     Union(Polygon(p, {{3.4f, 2.6f}, {12.6f, 2.6f}, {8.9f, 8}, {7.1f, 8}}),
                           Polygon(p, {{7.1f, 8}, {8.9f, 8}, {12.6f, 13.4f}, {3.4f, 13.4f}}));
                 return Union(caps, glass);
               }});
  return g;
}

void FillUnusedCells(Canvas& cv) {
  // Cells not listed anywhere still hold a glyph, so a wrong cell number shows as a plain icon
  // rather than a hole.
  std::array<bool, 64> used{};
  // These are the cells painted by the other drawing functions, and the list is kept by hand. A
  // cell given its own function needs an entry here, and an entry whose drawing is removed would
  // leave a hole without a message.
  for (int c :
       {0, 3, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 63}) {
    used[c] = true;
  }
  for (const auto& [cell, sdf] : GenericGlyphs()) {
    Glyph(cv, cell, sdf);
    // Marked as painted, so the generic glyphs need no second list.
    used[cell] = true;
  }
  for (int c = 0; c < 64; ++c) {
    if (used[c]) continue;
    // Reports the cell and goes on, leaving it as it was on the canvas. At present the 22 cells
    // listed above and the 42 generic ones cover the 64 between them, so nothing is printed.
    std::fprintf(stderr, "make_images: icon cell %d has no glyph\n", c);
  }
}

}  // namespace

// The calls paint separate cells, so their order among themselves is free; what matters is the
// order of layers inside each function.
cv::plat::RgbaImage DrawIcons() {
  Canvas cv(8 * kCell, 8 * kCell);
  DrawTestSprite(cv);
  DrawKeyCap(cv);
  DrawGraphPoint(cv);
  DrawHat(cv);
  DrawAxis(cv);
  DrawPadButton(cv);
  // The two sizes are half extents of the glass: 5.2 / 3.9 is 1.33 and 6.4 / 3.6 is 1.78.
  DrawMonitor(cv, 11, {5.2f, 3.9f});  // 4:3
  DrawMonitor(cv, 12, {6.4f, 3.6f});  // 16:9
  DrawWindowed(cv);
  DrawFullscreen(cv);
  DrawFilmStrip(cv, 18, false);
  DrawFilmStrip(cv, 19, true);
  DrawSlider(cv);
  DrawAudioIcons(cv);
  FillUnusedCells(cv);
  DrawPointer(cv);
  return cv.ToImage();
}

}  // namespace img
