// PNG files in and out through libpng. Every colour type and bit depth libpng reads comes back
// as 8-bit RGBA, and libpng's errors arrive here as a longjmp that ends in a plain false, never an
// abort. Saving goes through a temporary file renamed over the target, so no half file is left.
#include "platform/png_io.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "platform/files.h"

namespace cv::plat {
namespace {

// A hostile header can announce any size; these bounds keep one image well inside memory.
constexpr png_uint_32 kMaxSide = 16384;
constexpr size_t kMaxPixels = size_t{64} << 20;

// libpng's default handlers print to stderr; the callers absorb failures silently, so do we.
void OnPngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Everything that must survive a longjmp lives here, behind a pointer, so no C++ object of the
// frame that calls setjmp is skipped or left in an indeterminate state by the jump.
struct ReadJob {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  RgbaImage image;
  std::vector<png_bytep> rows;
};

bool DecodeInto(ReadJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_init_io(job->png, job->file);
  png_set_sig_bytes(job->png, 8);
  png_set_user_limits(job->png, kMaxSide, kMaxSide);
  png_read_info(job->png, job->info);

  const png_uint_32 width = png_get_image_width(job->png, job->info);
  const png_uint_32 height = png_get_image_height(job->png, job->info);
  if (width == 0 || height == 0 || size_t{width} * height > kMaxPixels) return false;

  // Palette, grey and low bit depths expand to 8-bit channels, a tRNS chunk to an alpha channel,
  // 16-bit channels scale down, grey widens to RGB and images without alpha get an opaque one.
  png_set_expand(job->png);
  png_set_scale_16(job->png);
  png_set_gray_to_rgb(job->png);
  png_set_add_alpha(job->png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  if (png_get_rowbytes(job->png, job->info) != size_t{width} * 4) return false;

  job->image.width = static_cast<int>(width);
  job->image.height = static_cast<int>(height);
  job->image.pixels.assign(size_t{width} * height * 4, 0);
  job->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    job->rows[y] = job->image.pixels.data() + size_t{y} * width * 4;
  }
  png_read_image(job->png, job->rows.data());
  png_read_end(job->png, nullptr);
  return true;
}

struct WriteJob {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  const RgbaImage* image = nullptr;
  int level = 9;
  std::vector<png_bytep> rows;
};

bool EncodeInto(WriteJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  const RgbaImage& image = *job->image;
  png_init_io(job->png, job->file);
  png_set_compression_level(job->png, job->level);
  png_set_IHDR(job->png, job->info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  png_write_image(job->png, job->rows.data());
  png_write_end(job->png, nullptr);
  return true;
}

}  // namespace

bool LoadPng(const std::string& path, RgbaImage& out, std::string* why) {
  ReadJob job;
  TextReader::Found found = TextReader::Found::kNothing;
  const int fd = OpenFileToRead(path, &found);
  job.file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (job.file == nullptr) {
    if (fd >= 0) close(fd);
    if (why != nullptr) *why = found == TextReader::Found::kNotAFile ? "not a regular file" : "the file cannot be read";
    return false;
  }

  png_byte signature[8] = {};
  const bool signed_png = std::fread(signature, 1, sizeof signature, job.file) == sizeof signature &&
                          png_sig_cmp(signature, 0, sizeof signature) == 0;
  bool ok = signed_png;
  if (ok) {
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (job.png != nullptr) job.info = png_create_info_struct(job.png);
    ok = job.info != nullptr && DecodeInto(&job);
  }
  if (job.png != nullptr)
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
  std::fclose(job.file);
  // The caller's image is touched only by a complete decode.
  if (ok) out = std::move(job.image);
  if (!ok && why != nullptr) *why = signed_png ? "a damaged or oversized PNG file" : "not a PNG file";
  return ok;
}

bool SavePng(const std::string& path, const RgbaImage& image, int level) {
  if (image.width <= 0 || image.height <= 0 ||
      static_cast<png_uint_32>(image.width) > PNG_USER_WIDTH_MAX ||
      static_cast<png_uint_32>(image.height) > PNG_USER_HEIGHT_MAX ||
      image.pixels.size() != size_t{static_cast<unsigned>(image.width)} * image.height * 4) {
    return false;
  }
  WriteJob job;
  job.image = &image;
  job.level = level < 0 ? 0 : (level > 9 ? 9 : level);
  job.rows.resize(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // libpng's row type is not const, but writing only reads the rows.
    job.rows[y] = const_cast<png_bytep>(image.pixels.data() +
                                        size_t{static_cast<unsigned>(y)} * image.width * 4);
  }

  const std::string temp = path + ".tmp";
  job.file = std::fopen(temp.c_str(), "wb");
  if (job.file == nullptr) return false;
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (job.png != nullptr) job.info = png_create_info_struct(job.png);
  bool ok = job.info != nullptr && EncodeInto(&job);
  if (job.png != nullptr) png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);

  ok = std::fflush(job.file) == 0 && ok;
  ok = !std::ferror(job.file) && ok;
  ok = fsync(fileno(job.file)) == 0 && ok;
  ok = std::fclose(job.file) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace cv::plat
