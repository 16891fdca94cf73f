// TrueType text: FreeType renders each glyph once, at the font's pixel size, into a texture atlas
// of its font; drawing a text then only queues one quad per glyph.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/glyph_bitmap.h"
#include "platform/load_failure.h"
#include "platform/render_internal.h"

extern "C" {
extern const unsigned char ku_default_font_data[];
extern const unsigned long ku_default_font_size;
}

namespace cv::plat {

namespace {

constexpr int kAtlasSize = 512;
constexpr int kPad = 2;  // keeps neighbours out of the filtered and mip-mapped samples
constexpr int kDefaultFontSize = 16;

struct Glyph {
  bool ready = false;
  bool visible = false;
  int page = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int width = 0, height = 0;
  int left = 0, top = 0;  // bitmap offset from the pen, top measured up from the baseline
  int advance = 0;
};

struct AtlasPage {
  GLuint texture = 0;
  std::vector<uint8_t> pixels;
  int shelf_x = kPad, shelf_y = kPad, shelf_h = 0;
  bool dirty = false;
};

using FontBytes = std::shared_ptr<const std::vector<unsigned char>>;

struct FontFace {
  FT_Face face = nullptr;
  FontBytes data;  // FreeType reads the face from this memory, shared by every size of the file
  bool smooth = false;
  int ascender = 0;
  int line_height = 0;
  std::array<Glyph, 256> glyphs{};
  std::vector<AtlasPage> pages;
};

FT_Library g_library = nullptr;
std::vector<std::unique_ptr<FontFace>> g_fonts;  // index 0: the built-in default font
int g_current = 0;

bool StartFreeType() {
  if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  return g_library != nullptr;
}

constexpr const char* kNoStrike = "a bitmap face without that size";
constexpr const char* kUnreadable = "the file cannot be read";

// What the run knows of a font file, so that each file is read once: its bytes while any size of
// it is loaded (the engine loads dozens of sizes from a handful of files), and what makes it fail
// at every size, or at every size but its strikes. The same bytes would fail the same way, and a
// face that fails is asked for again at every size and after every display-mode change.
struct FontFileMemory {
  struct stat stamp {};  // the file as it was when read: a file replaced since is read anew
  std::weak_ptr<const std::vector<unsigned char>> bytes;
  // A face of strikes first asked at a size it lacks has no loaded size to hold its bytes, and
  // the size after may be one it has: kept here until a size of it loads.
  FontBytes held;
  std::string refused;                      // why no size of it loads, once known
  std::optional<std::vector<int>> strikes;  // a face of bitmap strikes: the only sizes that load
};

std::map<std::string, FontFileMemory> g_font_files;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The memory of the file at path, emptied when the file is not the one it was.
FontFileMemory& RememberedFile(const std::string& path) {
  // Relative names are read from the current folder, so the folder is part of the key.
  const std::string key = FullPath(path);
  struct stat now {};
  if (stat(path.c_str(), &now) != 0) now = {};
  FontFileMemory& file = g_font_files[key];
  if (!SameFile(file.stamp, now)) {
    file = {};
    file.stamp = now;
  }
  return file;
}

// Sets the load's failure when the memory of the file already holds it for this size.
bool RecalledFailure(const FontFileMemory& file, int pixel_size) {
  if (!file.refused.empty()) {
    SetLoadFailure(file.refused);
    return true;
  }
  const auto& strikes = file.strikes;
  if (strikes && std::find(strikes->begin(), strikes->end(), pixel_size) == strikes->end()) {
    SetLoadFailure(kNoStrike);
    return true;
  }
  return false;
}

// The pixel sizes a face of bitmap strikes loads at. FreeType takes a size only when it is a
// strike's height rounded to the pixel, so these are the only candidates; each is tried, so that
// the face itself has the last word.
std::vector<int> StrikeSizes(FT_Face face) {
  std::vector<int> sizes;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const int size = static_cast<int>((face->available_sizes[i].y_ppem + 32) >> 6);
    if (size > 0 && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) sizes.push_back(size);
  }
  return sizes;
}

// A failure of the file whatever the size, kept in its memory (when it has one).
std::unique_ptr<FontFace> RefuseFile(FontFileMemory* memory, const char* why) {
  if (memory != nullptr) memory->refused = why;
  SetLoadFailure(why);
  return nullptr;
}

// The face at a pixel size; nullptr, with LastLoadFailure saying why, when there is none. What
// holds for every size of the file goes into its memory, when it has one.
std::unique_ptr<FontFace> OpenFace(FontBytes data, int pixel_size, bool smooth, FontFileMemory* memory) {
  if (!StartFreeType()) {
    SetLoadFailure("FreeType does not start");
    return nullptr;
  }
  if (!data) {
    SetLoadFailure(kUnreadable);
    return nullptr;
  }
  if (data->empty()) return RefuseFile(memory, "the file is empty");
  if (pixel_size <= 0) {
    SetLoadFailure("no size to render at");
    return nullptr;
  }
  auto font = std::make_unique<FontFace>();
  font->data = std::move(data);
  if (FT_New_Memory_Face(g_library, font->data->data(), static_cast<FT_Long>(font->data->size()), 0,
                         &font->face) != 0) {
    return RefuseFile(memory, "not a font FreeType reads");
  }
  FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
  // A face of bitmap strikes only has the sizes it was drawn at.
  const bool scalable = FT_IS_SCALABLE(font->face);
  if (!scalable && FT_HAS_FIXED_SIZES(font->face) && memory != nullptr && !memory->strikes) {
    memory->strikes = StrikeSizes(font->face);
  }
  if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    SetLoadFailure(scalable ? "FreeType cannot size it" : kNoStrike);
    if (!scalable && memory != nullptr && memory->strikes && !memory->strikes->empty()) {
      memory->held = font->data;
    }
    FT_Done_Face(font->face);
    return nullptr;
  }
  SetLoadFailure("");
  font->smooth = smooth;
  font->ascender = static_cast<int>((font->face->size->metrics.ascender + 63) >> 6);
  font->line_height = static_cast<int>((font->face->size->metrics.height + 63) >> 6);
  return font;
}

FontFace* DefaultFont() {
  if (g_fonts.empty()) g_fonts.resize(1);
  if (!g_fonts[0]) {
    auto data = std::make_shared<const std::vector<unsigned char>>(ku_default_font_data,
                                                                   ku_default_font_data + ku_default_font_size);
    g_fonts[0] = OpenFace(std::move(data), kDefaultFontSize, true, nullptr);
  }
  return g_fonts[0].get();
}

FontFace* CurrentFont() {
  if (g_current > 0 && g_current < static_cast<int>(g_fonts.size()) && g_fonts[g_current]) {
    return g_fonts[g_current].get();
  }
  return DefaultFont();
}

void UploadPage(FontFace& font, AtlasPage& page) {
  if (!page.dirty || !render::Ready()) return;
  if (page.texture == 0) {
    page.texture = render::CreateTexture(kAtlasSize, kAtlasSize, page.pixels.data(), font.smooth,
                                         font.smooth);
  } else {
    render::Flush();
    render::Invalidate();
    gl::BindTexture(GL_TEXTURE_2D, page.texture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasSize, kAtlasSize, GL_RGBA, GL_UNSIGNED_BYTE,
                      page.pixels.data());
    if (font.smooth) gl::GenerateMipmap(GL_TEXTURE_2D);
  }
  page.dirty = false;
}

// Finds room for a w by h bitmap, opening a new page when the last one is full.
AtlasPage& Reserve(FontFace& font, int w, int h, int& x, int& y) {
  if (font.pages.empty()) {
    font.pages.emplace_back();
    font.pages.back().pixels.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  }
  AtlasPage* page = &font.pages.back();
  if (page->shelf_x + w + kPad > kAtlasSize) {
    page->shelf_x = kPad;
    page->shelf_y += page->shelf_h + kPad;
    page->shelf_h = 0;
  }
  if (page->shelf_y + h + kPad > kAtlasSize) {
    font.pages.emplace_back();
    page = &font.pages.back();
    page->pixels.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  }
  x = page->shelf_x;
  y = page->shelf_y;
  page->shelf_x += w + kPad;
  if (h > page->shelf_h) page->shelf_h = h;
  return *page;
}

const Glyph& GetGlyph(FontFace& font, unsigned char code) {
  Glyph& glyph = font.glyphs[code];
  if (glyph.ready) return glyph;
  glyph.ready = true;
  if (FT_Load_Char(font.face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return glyph;
  const FT_GlyphSlot slot = font.face->glyph;
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bitmap = slot->bitmap;
  const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
  if (w <= 0 || h <= 0 || w + 2 * kPad > kAtlasSize || h + 2 * kPad > kAtlasSize) return glyph;
  // A glyph whose rows cannot be read whole keeps its advance and is left undrawn.
  std::vector<uint8_t> coverage;
  if (!GlyphCoverage(bitmap, coverage)) return glyph;
  int x = 0, y = 0;
  AtlasPage& page = Reserve(font, w, h, x, y);
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = &coverage[static_cast<size_t>(row) * static_cast<size_t>(w)];
    uint8_t* dst = &page.pixels[(static_cast<size_t>(y + row) * kAtlasSize + static_cast<size_t>(x)) * 4];
    for (int col = 0; col < w; ++col, dst += 4) {
      dst[0] = dst[1] = dst[2] = 255;
      dst[3] = src[col];
    }
  }
  page.dirty = true;
  glyph.visible = true;
  glyph.page = static_cast<int>(&page - font.pages.data());
  glyph.width = w;
  glyph.height = h;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.u0 = static_cast<float>(x) / kAtlasSize;
  glyph.v0 = static_cast<float>(y) / kAtlasSize;
  glyph.u1 = static_cast<float>(x + w) / kAtlasSize;
  glyph.v1 = static_cast<float>(y + h) / kAtlasSize;
  return glyph;
}

// The bytes of a font file, read once while any font of that file is loaded.
FontBytes ReadFontFile(const std::string& path, FontFileMemory& memory) {
  if (memory.held) return memory.held;
  if (FontBytes cached = memory.bytes.lock()) return cached;
  // A folder, a FIFO or a device is no font at any size (and a FIFO would wait, /dev/zero never
  // end). A file that does not open is not remembered: what stops it (permissions, too many open
  // files) may pass.
  TextReader::Found found = TextReader::Found::kNothing;
  const int fd = OpenFileToRead(path, &found);
  std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    if (found == TextReader::Found::kNotAFile) memory.refused = kUnreadable;
    return nullptr;
  }
  std::vector<unsigned char> data;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    memory.refused = kUnreadable;
    return nullptr;
  }
  auto bytes = std::make_shared<const std::vector<unsigned char>>(std::move(data));
  memory.bytes = bytes;
  return bytes;
}

}  // namespace

int LoadFont(const std::string& path, int pixel_size, int style) {
  FontFileMemory& memory = RememberedFile(path);
  // Only a size that can be rendered at is answered from memory: 0 or less fails as it always did.
  if (pixel_size > 0 && RecalledFailure(memory, pixel_size)) return 0;
  auto font = OpenFace(ReadFontFile(path, memory), pixel_size, (style & kFontSmooth) != 0, &memory);
  if (!font) return 0;
  memory.held.reset();  // the loaded face shares the bytes from now on
  if (g_fonts.empty()) g_fonts.resize(1);
  g_fonts.push_back(std::move(font));
  return static_cast<int>(g_fonts.size() - 1);
}

void FreeFont(int handle) {
  if (handle <= 0 || handle >= static_cast<int>(g_fonts.size()) || !g_fonts[handle]) return;
  render::Flush();
  FontFace& font = *g_fonts[handle];
  for (AtlasPage& page : font.pages) {
    render::DeleteTexture(page.texture);
  }
  FT_Done_Face(font.face);
  g_fonts[handle].reset();
  if (g_current == handle) g_current = 0;
}

void SetFont(int handle) { g_current = handle; }

int GetFont() { return g_current; }

int TextWidth(const std::string& text) {
  FontFace* font = CurrentFont();
  if (font == nullptr) return 0;
  int width = 0;
  for (const char c : text) width += GetGlyph(*font, static_cast<unsigned char>(c)).advance;
  return width;
}

int TextHeight() {
  const FontFace* font = CurrentFont();
  return font ? font->line_height : 0;
}

void DrawText(const std::string& text, float x, float y) {
  FontFace* font = CurrentFont();
  if (font == nullptr) return;
  if (render::LogEnabled()) {
    DrawRecord record = render::StateRecord(DrawKind::Text);
    record.x = x;
    record.y = y;
    record.text = text;
    record.w = static_cast<float>(TextWidth(text));
    record.h = static_cast<float>(font->line_height);
    render::Log(record);
  }
  // Make every glyph of the text ready first, so each page is uploaded once.
  for (const char c : text) GetGlyph(*font, static_cast<unsigned char>(c));
  for (AtlasPage& page : font->pages) UploadPage(*font, page);

  const uint32_t rgba = render::CurrentRgba();
  float sx = 1, sy = 1;
  GetScale(sx, sy);
  GLuint sampler = 0;
  if (font->smooth) {
    sampler = render::PixelExactSampler(x, y);
    if (sampler == 0) sampler = render::Level0Sampler(sx, sy);
  }
  int pen = 0;
  for (const char c : text) {
    const Glyph& glyph = font->glyphs[static_cast<unsigned char>(c)];
    if (glyph.visible) {
      const float left = static_cast<float>(pen + glyph.left);
      const float top = static_cast<float>(font->ascender - glyph.top);
      const float right = left + static_cast<float>(glyph.width);
      const float bottom = top + static_cast<float>(glyph.height);
      render::Quad quad;
      render::PlaceQuad(x, y, left, top, right, bottom, quad);
      quad.u0 = glyph.u0;
      quad.v0 = glyph.v0;
      quad.u1 = glyph.u1;
      quad.v1 = glyph.v1;
      render::CountDraw();
      render::PushQuad(font->pages[static_cast<size_t>(glyph.page)].texture, quad, rgba, sampler);
    }
    pen += glyph.advance;
  }
}

}  // namespace cv::plat
