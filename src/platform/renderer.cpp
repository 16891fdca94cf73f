// The batching 2D renderer: images, drawing state, rectangles, lines, grabs and the draw log.
// Quads are queued into batches that break when the texture, the sampling or the blend mode
// changes. Each frame from its clear on is kept, and while it repeats the last presented frame
// batch for batch, nothing of it goes to GL: a frame that equals the one on screen is neither
// shaded nor swapped. Once it differs, or something needs its pixels (a grab, a texture change),
// its batches go to GL as they close. A frame that will not be presented (slow-system mode's
// skipped frames) keeps its batches queued: the clear that starts the next frame drops them unshaded,
// and only what needs their pixels first (a present, a grab, a texture change) sends them.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/cell_trim.h"
#include "platform/load_failure.h"
#include "platform/png_io.h"
#include "platform/png_prefetch.h"
#include "platform/render_internal.h"

namespace cv::plat {

namespace {

struct Vertex {
  float x, y;
  float u, v;
  uint32_t rgba;
};

struct Image {
  GLuint texture = 0;
  int texture_w = 0, texture_h = 0;
  int cell_w = 0, cell_h = 0;
  int across = 1;
  int first = 0;
  int count = 1;
  float handle_x = 0, handle_y = 0;
  // Per cell, for images without a mip chain; empty for the others. Only masked images, whose
  // cells are mostly background, are cut into tiles: an image with an alpha channel keeps one
  // quad a cell (its trims have no tiles), cut to the box its visible texels reach.
  std::vector<render::CellTrim> trims;
};

constexpr int kMaxQuads = 16384;  // 65536 vertices: the most a 16-bit index can name

struct State {
  float sx = 1, sy = 1;
  float rotation = 0;
  float cos_r = 1, sin_r = 0;
  int r = 255, g = 255, b = 255;
  float alpha = 1;
  BlendMode blend = BlendMode::Alpha;
};

// A run of quads drawn with one GL call, or the clear that starts a frame.
struct Batch {
  bool clear = false;
  GLuint texture = 0;
  GLuint sampler = 0;
  BlendMode blend = BlendMode::Alpha;
  int canvas_w = 0, canvas_h = 0;
  size_t first = 0, count = 0;  // vertices
};

bool SameBatch(const Batch& a, const Batch& b) {
  return a.clear == b.clear && a.texture == b.texture && a.sampler == b.sampler && a.blend == b.blend &&
         a.canvas_w == b.canvas_w && a.canvas_h == b.canvas_h && a.first == b.first && a.count == b.count;
}

// The batches of a frame since its last clear.
struct FrameRecord {
  std::vector<Batch> batches;
  std::vector<Vertex> vertices;
  bool cleared = false;  // starts with a clear, so its picture owes nothing to the frame before
  bool tainted = false;  // a texture changed while it was drawn: it can stand for no later frame
};

// One shader program: colour output plain (solid and multiply) or premultiplied by its alpha.
struct Program {
  GLuint id = 0;
  GLint scale_uniform = -1;
};

struct Renderer {
  bool ready = false;
  Program plain, premultiplied;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLuint white = 0;
  GLuint level0_sampler = 0;
  GLuint nearest_sampler = 0;
  int drawable_w = 800, drawable_h = 600;
  int virtual_w = 1280, virtual_h = 960;

  FrameRecord frame;  // the frame being drawn
  FrameRecord shown;  // the picture on screen
  bool shown_valid = false;
  bool deferring = false;  // the frame so far equals the picture on screen, and nothing was sent
  bool frame_shown = true;  // the frame being drawn is to be presented
  size_t sent = 0;         // batches of the frame already sent to GL
  Batch open;              // the batch being filled, when open_count > 0
  bool open_active = false;
  BlendMode applied_blend = BlendMode::Solid;
  bool blend_applied = false;

  State state;
  bool auto_mid_handle = false;

  std::vector<std::unique_ptr<Image>> images{1};  // handle 0 is no image

  bool log_enabled = false;
  std::vector<DrawRecord> log;
  DrawStats stats, last_stats;
};

Renderer g;

// Everything is flat 2D: the tint is the same at every corner of a quad and w is always 1, so
// neither needs interpolating with perspective (a software rasteriser then takes its fast paths).
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 colour;
uniform vec2 canvas_scale;
noperspective out vec2 uv;
flat out vec4 tint;
void main() {
  gl_Position = vec4(position.x * canvas_scale.x - 1.0, 1.0 - position.y * canvas_scale.y, 0.0, 1.0);
  uv = texcoord;
  tint = colour;
}
)";

const char* const kPlainFragmentShader = R"(#version 330 core
noperspective in vec2 uv;
flat in vec4 tint;
uniform sampler2D sheet;
out vec4 colour;
void main() { colour = texture(sheet, uv) * tint; }
)";

const char* const kPremultipliedFragmentShader = R"(#version 330 core
noperspective in vec2 uv;
flat in vec4 tint;
uniform sampler2D sheet;
out vec4 colour;
void main() {
  vec4 c = texture(sheet, uv) * tint;
  colour = vec4(c.rgb * c.a, c.a);
}
)";

GLuint CompileShader(GLenum kind, const char* source) {
  const GLuint shader = gl::CreateShader(kind);
  gl::ShaderSource(shader, 1, &source, nullptr);
  gl::CompileShader(shader);
  GLint ok = 0;
  gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  return ok ? shader : 0;
}

GLuint LinkProgram(const char* fragment_source, Program& program) {
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment_source);
  if (vs == 0 || fs == 0) return 0;
  program.id = gl::CreateProgram();
  gl::AttachShader(program.id, vs);
  gl::AttachShader(program.id, fs);
  gl::LinkProgram(program.id);
  gl::DeleteShader(vs);
  gl::DeleteShader(fs);
  GLint linked = 0;
  gl::GetProgramiv(program.id, GL_LINK_STATUS, &linked);
  if (!linked) return 0;
  gl::UseProgram(program.id);
  program.scale_uniform = gl::GetUniformLocation(program.id, "canvas_scale");
  gl::Uniform1i(gl::GetUniformLocation(program.id, "sheet"), 0);
  return program.id;
}

// Alpha and additive blending take the colour premultiplied by its alpha, which blends the same
// picture; solid drawing and multiplying read the colour as it is.
const Program& ApplyBlend(BlendMode mode) {
  const bool premultiplied = mode == BlendMode::Alpha || mode == BlendMode::Light;
  if (g.blend_applied && g.applied_blend == mode) return premultiplied ? g.premultiplied : g.plain;
  g.blend_applied = true;
  g.applied_blend = mode;
  switch (mode) {
    case BlendMode::Solid:
      gl::Disable(GL_BLEND);
      break;
    case BlendMode::Alpha:
      gl::Enable(GL_BLEND);
      gl::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Shade:
      gl::Enable(GL_BLEND);
      gl::BlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    case BlendMode::Light:
      gl::Enable(GL_BLEND);
      gl::BlendFunc(GL_ONE, GL_ONE);
      break;
  }
  return premultiplied ? g.premultiplied : g.plain;
}

void Execute(const Batch& batch, const std::vector<Vertex>& vertices) {
  if (batch.clear) {
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    return;
  }
  const Program& program = ApplyBlend(batch.blend);
  gl::UseProgram(program.id);
  gl::Uniform2f(program.scale_uniform, 2.0f / static_cast<float>(batch.canvas_w),
                2.0f / static_cast<float>(batch.canvas_h));
  gl::BindVertexArray(g.vao);
  gl::BindTexture(GL_TEXTURE_2D, batch.texture);
  gl::BindSampler(0, batch.sampler);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  // Fresh storage of just the bytes in use: the driver keeps drawing from the old storage without a
  // stall, and nothing clears the unused rest of a full-size buffer on every flush.
  gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.count * sizeof(Vertex)),
                 &vertices[batch.first], GL_STREAM_DRAW);
  gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.count / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
}

void SendPending() {
  if (!g.ready) return;
  for (; g.sent < g.frame.batches.size(); ++g.sent) {
    Execute(g.frame.batches[g.sent], g.frame.vertices);
    g.stats.sent++;
  }
  // A frame without a clear can never be skipped, so it needs no record of what it sent.
  if (!g.frame.cleared) {
    g.frame.batches.clear();
    g.frame.vertices.clear();
    g.sent = 0;
  }
}

// Whether the frame's batch at index equals the on-screen picture's, vertices and all.
bool MatchesShown(size_t index) {
  if (index >= g.shown.batches.size()) return false;
  const Batch& batch = g.frame.batches[index];
  if (!SameBatch(batch, g.shown.batches[index])) return false;
  return batch.count == 0 ||
         std::memcmp(&g.frame.vertices[batch.first], &g.shown.vertices[batch.first], batch.count * sizeof(Vertex)) == 0;
}

void CloseBatch() {
  if (!g.open_active) return;
  g.open_active = false;
  g.frame.batches.push_back(g.open);
  g.stats.batches++;
  if (g.deferring && !MatchesShown(g.frame.batches.size() - 1)) g.deferring = false;
  if (!g.deferring && g.frame_shown) SendPending();
}

// Logs a rectangle or a line: its corner or start, and its size or end.
void LogShape(DrawKind kind, float x, float y, float w, float h) {
  if (!g.log_enabled) return;
  DrawRecord record = render::StateRecord(kind);
  record.x = x;
  record.y = y;
  record.w = w;
  record.h = h;
  render::Log(record);
}

Image* FindImage(int handle) {
  if (handle <= 0 || handle >= static_cast<int>(g.images.size())) return nullptr;
  return g.images[static_cast<size_t>(handle)].get();
}

int AddImage(std::unique_ptr<Image> image) {
  g.images.push_back(std::move(image));
  return static_cast<int>(g.images.size() - 1);
}

void ApplyMask(RgbaImage& pixels) {
  uint8_t* p = pixels.pixels.data();
  const size_t count = pixels.pixels.size() / 4;
  for (size_t i = 0; i < count; ++i, p += 4) {
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[3] = 0;
  }
}

int MakeImage(RgbaImage pixels, int cell_w, int cell_h, int first, int count, int flags) {
  if (!render::Ready() || pixels.width <= 0 || pixels.height <= 0) return 0;
  if (cell_w <= 0 || cell_h <= 0 || cell_w > pixels.width || cell_h > pixels.height) return 0;
  if (flags & kImageMasked) ApplyMask(pixels);
  auto image = std::make_unique<Image>();
  image->texture_w = pixels.width;
  image->texture_h = pixels.height;
  image->cell_w = cell_w;
  image->cell_h = cell_h;
  image->across = pixels.width / cell_w;
  const int total = image->across * (pixels.height / cell_h);
  image->first = first < 0 ? 0 : first;
  image->count = count < 1 ? 1 : count;
  if (image->first + image->count > total) image->count = total - image->first;
  if (image->count <= 0) return 0;
  if (g.auto_mid_handle) {
    image->handle_x = cell_w / 2.0f;
    image->handle_y = cell_h / 2.0f;
  }
  // A mip-mapped image, shrunk, reaches further than a texel's neighbours: it is never trimmed.
  if (!(flags & kImageMipmapped)) {
    const bool tiled = (flags & kImageMasked) != 0;
    image->trims.reserve(static_cast<size_t>(image->count));
    for (int c = 0; c < image->count; ++c) {
      const int index = image->first + c;
      image->trims.push_back(render::TrimCell(pixels, index % image->across * cell_w,
                                              index / image->across * cell_h, cell_w, cell_h,
                                              (flags & kImageFiltered) != 0, tiled));
    }
  }
  image->texture = render::CreateTexture(pixels.width, pixels.height, pixels.pixels.data(),
                                         (flags & kImageFiltered) != 0,
                                         (flags & kImageMipmapped) != 0);
  return AddImage(std::move(image));
}

// Draws the part box (texels from the cell's corner at cx, cy) of a cell whose handle is at x, y.
void DrawCellPart(const Image& image, float x, float y, float cx, float cy, const render::TexelBox& box,
                  uint32_t rgba) {
  render::Quad quad;
  const float left = box.x0 - image.handle_x, top = box.y0 - image.handle_y;
  const float right = box.x1 - image.handle_x, bottom = box.y1 - image.handle_y;
  render::PlaceQuad(x, y, left, top, right, bottom, quad);
  const float tw = static_cast<float>(image.texture_w), th = static_cast<float>(image.texture_h);
  quad.u0 = (cx + box.x0) / tw;
  quad.v0 = (cy + box.y0) / th;
  quad.u1 = (cx + box.x1) / tw;
  quad.v1 = (cy + box.y1) / th;
  render::PushQuad(image.texture, quad, rgba);
}

}  // namespace

namespace render {

// A new or closed context has shown nothing: no frame may be taken for a repeat of the last one.
void ForgetFrames() {
  g.frame = FrameRecord{};
  g.shown = FrameRecord{};
  g.shown_valid = false;
  g.deferring = false;
  g.open_active = false;
  g.sent = 0;
}

namespace {

// A sampler that reads only a texture's top level with the given filter, clamped at its edges.
GLuint EdgeClampedSampler(GLint filter) {
  GLuint sampler = 0;
  gl::GenSamplers(1, &sampler);
  gl::SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
  gl::SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
  gl::SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return sampler;
}

}  // namespace

bool Init() {
  if (g.ready) return true;
  if (LinkProgram(kPlainFragmentShader, g.plain) == 0) return false;
  if (LinkProgram(kPremultipliedFragmentShader, g.premultiplied) == 0) return false;
  // Smooth text drawn at one texel a pixel or larger samples only the top level of its atlas,
  // which is what the mip-mapped filter would pick there anyway, without its per-pixel level.
  g.level0_sampler = EdgeClampedSampler(GL_LINEAR);
  // Where texels fall exactly on pixels, filtering reads one texel anyway, at four times the cost.
  g.nearest_sampler = EdgeClampedSampler(GL_NEAREST);

  gl::GenVertexArrays(1, &g.vao);
  gl::BindVertexArray(g.vao);
  gl::GenBuffers(1, &g.vbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  gl::BufferData(GL_ARRAY_BUFFER, sizeof(Vertex) * kMaxQuads * 4, nullptr, GL_STREAM_DRAW);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
  gl::VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, rgba)));
  gl::EnableVertexAttribArray(0);
  gl::EnableVertexAttribArray(1);
  gl::EnableVertexAttribArray(2);

  std::vector<uint16_t> indices(static_cast<size_t>(kMaxQuads) * 6);
  for (int q = 0; q < kMaxQuads; ++q) {
    const auto base = static_cast<uint16_t>(q * 4);
    uint16_t* i = &indices[static_cast<size_t>(q) * 6];
    i[0] = base;
    i[1] = static_cast<uint16_t>(base + 1);
    i[2] = static_cast<uint16_t>(base + 2);
    i[3] = base;
    i[4] = static_cast<uint16_t>(base + 2);
    i[5] = static_cast<uint16_t>(base + 3);
  }
  gl::GenBuffers(1, &g.ibo);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2),
                 indices.data(), GL_STATIC_DRAW);

  const uint8_t white[4] = {255, 255, 255, 255};
  g.white = CreateTexture(1, 1, white, false, false);
  gl::ActiveTexture(GL_TEXTURE0);
  ForgetFrames();
  g.blend_applied = false;
  g.ready = true;
  SetDrawableSize(g.drawable_w, g.drawable_h);
  return true;
}

void Shutdown() {
  g.ready = false;
  g.images.clear();
  g.images.resize(1);
  ForgetFrames();
}

bool Ready() { return g.ready; }

void SetDrawableSize(int width, int height) {
  Flush();
  Invalidate();
  g.drawable_w = width > 0 ? width : 1;
  g.drawable_h = height > 0 ? height : 1;
  if (g.ready) gl::Viewport(0, 0, g.drawable_w, g.drawable_h);
}

int DrawableWidth() { return g.drawable_w; }
int DrawableHeight() { return g.drawable_h; }

void Flush() {
  CloseBatch();
  g.deferring = false;
  SendPending();
}

bool FrameRepeats() {
  CloseBatch();
  return g.deferring && g.frame.batches.size() == g.shown.batches.size();
}

bool FrameSent() { return !g.deferring; }

void Invalidate() {
  g.shown_valid = false;
  g.frame.tainted = true;
}

void EndFrame(bool swapped) {
  CloseBatch();
  if (swapped) {
    g.shown_valid = g.frame.cleared && !g.frame.tainted;
    std::swap(g.shown, g.frame);
  }
  g.frame.batches.clear();
  g.frame.vertices.clear();
  g.frame.cleared = false;
  g.frame.tainted = false;
  g.sent = 0;
  g.deferring = false;
  g.last_stats = g.stats;
  g.stats = DrawStats{};
  g.log.clear();
}

void PushQuad(GLuint texture, const Quad& quad, uint32_t rgba, GLuint sampler) {
  if (!g.ready) return;
  if (g.open_active && (texture != g.open.texture || sampler != g.open.sampler || g.state.blend != g.open.blend ||
                        g.virtual_w != g.open.canvas_w || g.virtual_h != g.open.canvas_h ||
                        g.open.count >= static_cast<size_t>(kMaxQuads) * 4)) {
    CloseBatch();
  }
  if (!g.open_active) {
    g.open = Batch{};
    g.open.texture = texture;
    g.open.sampler = sampler;
    g.open.blend = g.state.blend;
    g.open.canvas_w = g.virtual_w;
    g.open.canvas_h = g.virtual_h;
    g.open.first = g.frame.vertices.size();
    g.open_active = true;
  }
  g.frame.vertices.push_back({quad.x[0], quad.y[0], quad.u0, quad.v0, rgba});
  g.frame.vertices.push_back({quad.x[1], quad.y[1], quad.u1, quad.v0, rgba});
  g.frame.vertices.push_back({quad.x[2], quad.y[2], quad.u1, quad.v1, rgba});
  g.frame.vertices.push_back({quad.x[3], quad.y[3], quad.u0, quad.v1, rgba});
  g.open.count += 4;
}

void CountDraw() { g.stats.quads++; }

GLuint Level0Sampler(float sx, float sy) {
  const float px = std::fabs(sx) * static_cast<float>(g.drawable_w) / static_cast<float>(g.virtual_w);
  const float py = std::fabs(sy) * static_cast<float>(g.drawable_h) / static_cast<float>(g.virtual_h);
  return px >= 1.0f && py >= 1.0f ? g.level0_sampler : 0;
}

GLuint PixelExactSampler(float x, float y) {
  const bool one_to_one = g.virtual_w == g.drawable_w && g.virtual_h == g.drawable_h && g.state.sx == 1 &&
                          g.state.sy == 1 && g.state.sin_r == 0 && g.state.cos_r == 1;
  return one_to_one && x == std::floor(x) && y == std::floor(y) ? g.nearest_sampler : 0;
}

GLuint WhiteTexture() { return g.white; }

uint32_t CurrentRgba() {
  const float a = g.state.alpha < 0 ? 0 : (g.state.alpha > 1 ? 1 : g.state.alpha);
  const auto alpha = static_cast<uint32_t>(std::lround(a * 255.0f));
  return static_cast<uint32_t>(g.state.r) | static_cast<uint32_t>(g.state.g) << 8 |
         static_cast<uint32_t>(g.state.b) << 16 | alpha << 24;
}

void Transform(float ox, float oy, float px, float py, float& outx, float& outy) {
  const float x = px * g.state.sx;
  const float y = py * g.state.sy;
  outx = ox + x * g.state.cos_r - y * g.state.sin_r;
  outy = oy + x * g.state.sin_r + y * g.state.cos_r;
}

void PlaceQuad(float ox, float oy, float left, float top, float right, float bottom, Quad& quad) {
  Transform(ox, oy, left, top, quad.x[0], quad.y[0]);
  Transform(ox, oy, right, top, quad.x[1], quad.y[1]);
  Transform(ox, oy, right, bottom, quad.x[2], quad.y[2]);
  Transform(ox, oy, left, bottom, quad.x[3], quad.y[3]);
}

void Log(const DrawRecord& record) { g.log.push_back(record); }
bool LogEnabled() { return g.log_enabled; }

DrawRecord StateRecord(DrawKind kind) {
  DrawRecord r;
  r.kind = kind;
  r.sx = g.state.sx;
  r.sy = g.state.sy;
  r.rotation = g.state.rotation;
  r.r = g.state.r;
  r.g = g.state.g;
  r.b = g.state.b;
  r.alpha = g.state.alpha;
  r.blend = g.state.blend;
  r.font = GetFont();
  return r;
}

GLuint CreateTexture(int width, int height, const uint8_t* rgba, bool filtered, bool mipmapped) {
  GLuint texture = 0;
  gl::GenTextures(1, &texture);
  gl::BindTexture(GL_TEXTURE_2D, texture);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const GLint mag = filtered ? GL_LINEAR : GL_NEAREST;
  GLint min = mag;
  if (mipmapped) {
    gl::GenerateMipmap(GL_TEXTURE_2D);
    min = filtered ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  }
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

void DeleteTexture(GLuint& texture) {
  if (texture == 0 || !g.ready) return;
  // llvmpipe never releases the storage of a texture deleted while a presented frame still
  // holds it: every reload of the assets would keep the old ones for good. Waiting for the
  // frames in flight first lets the deletion free it; reloads are rare, so the wait costs little.
  gl::Finish();
  gl::DeleteTextures(1, &texture);
  texture = 0;
  // GL hands the freed name out again, so a later frame could look like the shown one while it
  // samples other pixels.
  Invalidate();
}

}  // namespace render

namespace {

// An image file cut into cells (the whole picture as one when cell_w is 0), with LastLoadFailure
// set to say why when there is none.
int LoadCells(const std::string& path, int cell_w, int cell_h, int first, int count, int flags) {
  RgbaImage pixels;
  std::string why;
  if (!LoadPngPrefetched(path, pixels, &why)) {
    SetLoadFailure(std::move(why));
    return 0;
  }
  if (cell_w == 0) {
    cell_w = pixels.width;
    cell_h = pixels.height;
  }
  const int w = pixels.width, h = pixels.height;
  const int image = MakeImage(std::move(pixels), cell_w, cell_h, first, count, flags);
  if (image != 0) {
    SetLoadFailure("");
  } else if (!render::Ready()) {
    SetLoadFailure("no display to hold it");
  } else {
    SetLoadFailure(std::to_string(w) + " by " + std::to_string(h) + " is too small for cells of " +
                   std::to_string(cell_w) + " by " + std::to_string(cell_h));
  }
  return image;
}

}  // namespace

int LoadImage(const std::string& path, int flags) { return LoadCells(path, 0, 0, 0, 1, flags); }

int LoadAnimImage(const std::string& path, int cell_w, int cell_h, int first, int count, int flags) {
  // A cell size of 0 is no cell at all here, not the whole picture.
  if (cell_w <= 0 || cell_h <= 0) {
    SetLoadFailure("no cell size");
    return 0;
  }
  return LoadCells(path, cell_w, cell_h, first, count, flags);
}

int CreateImageFromPixels(const RgbaImage& pixels, int cell_w, int cell_h, int count, int flags) {
  return MakeImage(pixels, cell_w, cell_h, 0, count, flags);
}

void FreeImage(int handle) {
  Image* image = FindImage(handle);
  if (image == nullptr) return;
  render::Flush();
  render::DeleteTexture(image->texture);
  g.images[static_cast<size_t>(handle)].reset();
}

void SetAutoMidHandle(bool on) { g.auto_mid_handle = on; }

int ImageWidth(int handle) {
  const Image* image = FindImage(handle);
  return image ? image->cell_w : 0;
}

int ImageHeight(int handle) {
  const Image* image = FindImage(handle);
  return image ? image->cell_h : 0;
}

bool ImageExists(int handle) { return FindImage(handle) != nullptr; }

void SetScale(float sx, float sy) {
  g.state.sx = sx;
  g.state.sy = sy;
}

void GetScale(float& sx, float& sy) {
  sx = g.state.sx;
  sy = g.state.sy;
}

void SetRotation(float degrees) {
  g.state.rotation = degrees;
  const double radians = static_cast<double>(degrees) * M_PI / 180.0;
  g.state.cos_r = static_cast<float>(std::cos(radians));
  g.state.sin_r = static_cast<float>(std::sin(radians));
}

float GetRotation() { return g.state.rotation; }

void SetColor(int r, int g_, int b) {
  auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  g.state.r = clamp(r);
  g.state.g = clamp(g_);
  g.state.b = clamp(b);
}

void GetColor(int& r, int& g_, int& b) {
  r = g.state.r;
  g_ = g.state.g;
  b = g.state.b;
}

void SetAlpha(float alpha) { g.state.alpha = alpha; }
float GetAlpha() { return g.state.alpha; }
void SetBlend(BlendMode mode) { g.state.blend = mode; }
BlendMode GetBlend() { return g.state.blend; }

void DrawImage(int handle, float x, float y, int cell) {
  const Image* image = FindImage(handle);
  if (image == nullptr || cell < 0 || cell >= image->count) return;
  if (g.log_enabled) {
    DrawRecord record = render::StateRecord(DrawKind::Image);
    record.image = handle;
    record.cell = cell;
    record.x = x;
    record.y = y;
    record.w = static_cast<float>(image->cell_w);
    record.h = static_cast<float>(image->cell_h);
    render::Log(record);
  }
  render::CountDraw();
  const int index = image->first + cell;
  const float cx = static_cast<float>(index % image->across * image->cell_w);
  const float cy = static_cast<float>(index / image->across * image->cell_h);
  const uint32_t rgba = render::CurrentRgba();
  // Solid drawing and multiplying change the screen under transparent texels too.
  const bool trimmed = !image->trims.empty() && (g.state.blend == BlendMode::Alpha || g.state.blend == BlendMode::Light);
  if (!trimmed) {
    DrawCellPart(*image, x, y, cx, cy, {0, 0, static_cast<float>(image->cell_w), static_cast<float>(image->cell_h)}, rgba);
    return;
  }
  const render::CellTrim& trim = image->trims[static_cast<size_t>(cell)];
  if (trim.empty) return;
  // Tiles meet along shared edges, which stay exact only while the cell is not turned.
  if (g.state.sin_r != 0 || trim.tiles.empty()) {
    DrawCellPart(*image, x, y, cx, cy, trim.whole, rgba);
    return;
  }
  for (const render::TexelBox& tile : trim.tiles) DrawCellPart(*image, x, y, cx, cy, tile, rgba);
}

void DrawRect(float x, float y, float w, float h) {
  LogShape(DrawKind::Rect, x, y, w, h);
  render::Quad quad;
  render::PlaceQuad(x, y, 0, 0, w, h, quad);
  quad.u0 = quad.v0 = 0;
  quad.u1 = quad.v1 = 1;
  render::CountDraw();
  render::PushQuad(g.white, quad, render::CurrentRgba());
}

void DrawLine(float x1, float y1, float x2, float y2) {
  LogShape(DrawKind::Line, x1, y1, x2, y2);
  // A line is a quad one canvas unit wide around the transformed segment.
  float ex, ey;
  render::Transform(x1, y1, x2 - x1, y2 - y1, ex, ey);
  const float dx = ex - x1, dy = ey - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0) return;
  float nx = -dy / length * 0.5f, ny = dx / length * 0.5f;
  float start_x = x1, start_y = y1;
  const float kx = static_cast<float>(g.drawable_w) / static_cast<float>(g.virtual_w);
  const float ky = static_cast<float>(g.drawable_h) / static_cast<float>(g.virtual_h);
  // Where a unit is less than a pixel, a band one unit wide can pass between pixel centres and
  // light nothing: there the quad is made one pixel across and at least one pixel long. Where a
  // unit is a pixel or more it stays exactly as it is.
  if (kx < 1 || ky < 1) {
    const float px = dx * kx, py = dy * ky;
    const float pixel_length = std::sqrt(px * px + py * py);
    const float across = 2 * std::fabs(nx * kx * py - ny * ky * px) / pixel_length;
    if (across < 1) {
      nx /= across;
      ny /= across;
    }
    if (pixel_length < 1) {
      const float grow = (1 / pixel_length - 1) / 2;
      start_x -= dx * grow;
      start_y -= dy * grow;
      ex += dx * grow;
      ey += dy * grow;
    }
  }
  render::Quad quad;
  quad.x[0] = start_x + nx;
  quad.y[0] = start_y + ny;
  quad.x[1] = ex + nx;
  quad.y[1] = ey + ny;
  quad.x[2] = ex - nx;
  quad.y[2] = ey - ny;
  quad.x[3] = start_x - nx;
  quad.y[3] = start_y - ny;
  quad.u0 = quad.v0 = 0;
  quad.u1 = quad.v1 = 1;
  render::CountDraw();
  render::PushQuad(g.white, quad, render::CurrentRgba());
}

void Cls() {
  if (g.log_enabled) render::Log(render::StateRecord(DrawKind::Cls));
  if (!g.ready) return;
  // Whatever the frame queued so far is cleared away unseen: the frame starts afresh here.
  if (g.open_active) g.stats.batches++;
  g.open_active = false;
  g.frame.batches.clear();
  g.frame.vertices.clear();
  g.sent = 0;
  g.frame.cleared = true;
  Batch clear;
  clear.clear = true;
  g.frame.batches.push_back(clear);
  g.deferring = g.shown_valid;
  if (!g.deferring && g.frame_shown) SendPending();
}

void SubmitDraws() {
  // A frame that still repeats the picture on screen stays queued: it may need no shading at all;
  // so does one that will not be presented.
  CloseBatch();
  if (g.deferring || !g.frame_shown) return;
  SendPending();
  if (g.ready) gl::Flush();
}

void SetVirtualResolution(int width, int height) {
  render::Flush();
  g.virtual_w = width > 0 ? width : 1;
  g.virtual_h = height > 0 ? height : 1;
}

void SetFrameShown(bool shown) { g.frame_shown = shown; }

int VirtualWidth() { return g.virtual_w; }
int VirtualHeight() { return g.virtual_h; }

RgbaImage GrabPixmap(int x, int y, int width, int height) {
  RgbaImage map;
  if (width <= 0 || height <= 0) return map;
  map.width = width;
  map.height = height;
  map.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (!g.ready) return map;
  render::Flush();
  gl::ReadBuffer(GL_BACK);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> rows(map.pixels.size());
  // GL counts rows from the bottom; pixmaps count them from the top.
  gl::ReadPixels(x, g.drawable_h - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    std::memcpy(&map.pixels[static_cast<size_t>(row) * stride],
                &rows[static_cast<size_t>(height - 1 - row) * stride], stride);
  }
  return map;
}

int GrabImage(int x, int y, int width, int height) {
  RgbaImage map = GrabPixmap(x, y, width, height);
  if (map.width == 0) return 0;
  for (size_t i = 3; i < map.pixels.size(); i += 4) map.pixels[i] = 255;
  const bool was = g.auto_mid_handle;
  g.auto_mid_handle = true;
  const int handle = MakeImage(std::move(map), width, height, 0, 1, kImageFiltered);
  g.auto_mid_handle = was;
  return handle;
}

uint32_t ReadPixel(const RgbaImage& map, int x, int y) {
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return 0;
  const uint8_t* p = &map.pixels[(static_cast<size_t>(y) * static_cast<size_t>(map.width) +
                                  static_cast<size_t>(x)) * 4];
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
         static_cast<uint32_t>(p[1]) << 8 | p[2];
}

void WritePixel(RgbaImage& map, int x, int y, uint32_t argb) {
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return;
  uint8_t* p = &map.pixels[(static_cast<size_t>(y) * static_cast<size_t>(map.width) +
                            static_cast<size_t>(x)) * 4];
  p[0] = static_cast<uint8_t>(argb >> 16);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb);
  p[3] = static_cast<uint8_t>(argb >> 24);
}

void EnableDrawLog(bool on) {
  g.log_enabled = on;
  g.log.clear();
}

const std::vector<DrawRecord>& FrameDrawLog() { return g.log; }

RgbaImage ReadFramePixels() { return GrabPixmap(0, 0, g.drawable_w, g.drawable_h); }

DrawStats LastFrameDrawStats() { return g.last_stats; }

DrawStats FrameDrawStats() { return g.stats; }

}  // namespace cv::plat
