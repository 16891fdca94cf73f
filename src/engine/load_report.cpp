// The lines of load_report.h. The reason comes from the platform layer (LastLoadFailure), which
// alone knows what was wrong with the file.
#include "engine/load_report.h"

#include <algorithm>

#include "engine/debug_log.h"
#include "platform/audio.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/load_failure.h"

namespace cv {

namespace {

// An empty why is logged as "unknown reason". The text in where follows "not loaded" directly, so
// it must bring its own leading space, as in " at 12, 24 px".
void LogFailure(const std::string& file, const std::string& where, const std::string& why) {
  Debug("\t\t" + file + " not loaded" + where + ": " + (why.empty() ? "unknown reason" : why));
}

// Passes the handle through unchanged. Both the load and the check that the file exists use file
// alone; folder goes only into the log text. The reason is the last load's, so no other load may
// come in between.
int ReportLoad(int handle, const std::string& file, const std::string& folder) {
  if (handle == 0 && plat::KindOf(file) != plat::FileKind::kNothing) LogFailure(folder + file, "", plat::LastLoadFailure());
  return handle;
}

}  // namespace

int LoadImageReported(const std::string& file, int flags, const std::string& folder) {
  return ReportLoad(plat::LoadImage(file, flags), file, folder);
}

int LoadAnimImageReported(const std::string& file, int cell_w, int cell_h, int first, int count,
                          int flags, const std::string& folder) {
  return ReportLoad(plat::LoadAnimImage(file, cell_w, cell_h, first, count, flags), file, folder);
}

int LoadSoundReported(const std::string& file, int flags, const std::string& folder) {
  return ReportLoad(plat::LoadSound(file, flags), file, folder);
}

ImagePair LoadImagePairReported(const std::string& file, int cell_w, int cell_h, int count,
                                const std::string& folder) {
  ImagePair pair;
  pair.filtered =
      LoadAnimImageReported(file, cell_w, cell_h, 0, count, plat::kImageMasked | plat::kImageFiltered, folder);
  if (pair.filtered != 0) {
    pair.sharp = LoadAnimImageReported(file, cell_w, cell_h, 0, count, plat::kImageMasked, folder);
  }
  return pair;
}

void NoteFontLoad(FontLoadReport& report, const std::string& file, int size, int handle) {
  auto load = std::find_if(report.loads.begin(), report.loads.end(),
                           [&](const auto& entry) { return entry.first == file; });
  // Inserting at the end keeps first-load order; the result replaces load because growing the
  // vector can invalidate the old iterator.
  if (load == report.loads.end()) load = report.loads.insert(load, {file, 0});
  ++load->second;
  // Loads that succeeded or found no file are already counted above, so LogFontLoads can tell a
  // face that failed every time from one that failed sometimes.
  if (handle != 0 || plat::KindOf(file) == plat::FileKind::kNothing) return;
  const std::string& why = plat::LastLoadFailure();
  auto failure = std::find_if(report.failures.begin(), report.failures.end(),
                              [&](const auto& f) { return f.file == file && f.why == why; });
  if (failure == report.failures.end()) failure = report.failures.insert(failure, {file, why, {}});
  ++failure->loads;
  if (std::find(failure->sizes.begin(), failure->sizes.end(), size) == failure->sizes.end()) {
    failure->sizes.push_back(size);
  }
}

void LogFontLoads(const FontLoadReport& report) {
  for (const auto& [file, loads] : report.loads) {
    std::vector<const FontLoadReport::Failure*> failures;
    for (const auto& f : report.failures) {
      if (f.file == file) failures.push_back(&f);
    }
    for (const FontLoadReport::Failure* f : failures) {
      // One reason for every load of the face: the sizes would say nothing more.
      std::string where;
      // If all 12 loads of a face fail for one reason, no sizes are named; if 3 fail, at 24, 12
      // and 24, the line says " at 12, 24 px". With two reasons, each line names its own sizes.
      if (failures.size() > 1 || f->loads < loads) {
        std::vector<int> sizes = f->sizes;
        std::sort(sizes.begin(), sizes.end());
        where = " at ";
        for (size_t i = 0; i < sizes.size(); ++i) where += (i > 0 ? ", " : "") + std::to_string(sizes[i]);
        where += " px";
      }
      LogFailure(file, where, f->why);
    }
  }
}

// The old image is freed before slot is overwritten, so image must be a different handle, already
// loaded by the caller.
void ReloadImage(int& slot, int image) {
  plat::FreeImage(slot);
  slot = image;
}

}  // namespace cv
