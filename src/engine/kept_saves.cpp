// Kept saves on disk. The names are found by listing the folder: whatever a crash or another copy
// left there is found too, and only plain files with the exact shape of the name are ever read or
// removed.
#include "engine/kept_saves.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/debug_log.h"
#include "engine/written_files.h"
#include "platform/files.h"

namespace cv {

namespace {

constexpr const char* kKeptEnding = ".kept";

// Kept files this copy made, by the base they were made beside.
std::map<std::string, std::string> g_own;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}


// "<base name>.<digits>-<hex digits>.kept"
bool IsKeptName(const std::string& name, const std::string& base_name) {
  const std::string ending = kKeptEnding;
  if (name.size() <= base_name.size() + 1 + ending.size()) return false;
  if (name.compare(0, base_name.size() + 1, base_name + ".") != 0) return false;
  if (name.compare(name.size() - ending.size(), ending.size(), ending) != 0) return false;
  const std::string middle = name.substr(base_name.size() + 1, name.size() - base_name.size() - 1 - ending.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return false;
  const auto digits = [](std::string_view text, auto test) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
  };
  return digits(std::string_view(middle).substr(0, dash), ::isdigit) &&
         digits(std::string_view(middle).substr(dash + 1), ::isxdigit);
}

// The kept files of the base, oldest first.
std::vector<std::string> KeptNames(const std::string& base) {
  namespace fs = std::filesystem;
  const std::string folder = FolderOf(base);
  const std::string base_name = plat::FileNameOf(base);
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsKeptName(name, base_name)) continue;
    // Not through a link, and never a FIFO or a device: only what a save of ours could have made.
    std::error_code kind_error;
    if (!fs::is_regular_file(it->symlink_status(kind_error)) || kind_error) continue;
    const fs::file_time_type when = fs::last_write_time(it->path(), kind_error);
    found.emplace_back(when, folder + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [when, name] : found) names.push_back(std::move(name));
  return names;
}


}  // namespace

std::vector<KeptSave> ReadKeptSaves(const std::string& path, size_t max_line_length) {
  std::vector<KeptSave> kept;
  for (const std::string& name : KeptNames(SaveSideBase(path))) {
    plat::TextReader in(name);
    if (!in.IsOpen()) continue;
    KeptSave save{name, {}};
    bool whole = true;
    do {
      bool too_long = false;
      std::string line = in.ReadLine(max_line_length, &too_long);
      if (too_long) whole = false;
      else save.lines.push_back(std::move(line));
    } while (!in.Eof());
    // A file cut short by a crash reads as one empty line: nothing to fold, nothing to remove.
    if (!whole || save.lines.empty() || (save.lines.size() == 1 && save.lines[0].empty())) continue;
    kept.push_back(std::move(save));
  }
  return kept;
}

bool KeepSave(const std::string& path, const std::vector<std::string>& lines) {
  // Nothing to keep (no setting changed): an empty kept file would be left for ever.
  if (lines.empty()) return true;
  const std::string base = SaveSideBase(path);
  auto own = g_own.find(base);
  std::string name = own != g_own.end() ? own->second : plat::MakeOwnFile(base, kKeptEnding);
  bool kept = !name.empty() && plat::WritePrivateLinesAtomically(name, lines);
  if (!kept && own == g_own.end() && !name.empty()) plat::DeleteFile(name);
  if (kept) {
    g_own[base] = name;
    Debug("\tWhat this save of " + plat::FileNameOf(path) + " holds is kept in " + plat::FullPath(name) +
          " until a save can bring it in");
  } else {
    Debug("\tWhat this save of " + plat::FileNameOf(path) + " holds could not be kept beside it either");
  }
  return kept;
}

void RemoveKeptSaves(const std::vector<KeptSave>& folded) {
  for (const KeptSave& save : folded) {
    plat::DeleteFile(save.path);
    for (auto it = g_own.begin(); it != g_own.end();) {
      it = it->second == save.path ? g_own.erase(it) : std::next(it);
    }
  }
}

void ForgetOwnKeptSaves() { g_own.clear(); }

}  // namespace cv
