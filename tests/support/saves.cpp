// The tests' own saves and questions, over the product's calls.
#include "support/saves.h"

#include <sys/stat.h>

#include "engine/way_out.h"
#include "platform/files.h"

namespace cv::test {

// Thin wrappers that turn the product's calls into yes-or-no answers: a save counts only when
// SaveLines reports kReplaced, with writing in place ruled out.
bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
  return plat::SaveLines(path, lines, {.private_file = false, .in_place_allowed = false}).saved ==
         plat::Saved::kReplaced;
}

bool WritePrivateLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
  return plat::SaveLines(path, lines, {.private_file = true, .in_place_allowed = false}).saved ==
         plat::Saved::kReplaced;
}

bool MakeFolder(const std::string& path) {
  // mkdir also fails when the name is taken; KindOf then accepts a folder already there, and
  // nothing else.
  return mkdir(path.c_str(), 0777) == 0 || plat::KindOf(path) == plat::FileKind::kFolder;
}

bool QuitAskedDuringSaveWait() { return WaitsForNobody(WayOutAsked()); }

void ForgetQuitAskedDuringSaveWait() { ForgetWayOutAsked(); }

}  // namespace cv::test
