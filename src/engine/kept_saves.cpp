// Kept saves on disk. The names are found by listing the folders: whatever a crash or another copy
// left there is found too, and only plain files of this user's own, mode 0600, with the exact shape
// of the name are ever read or removed.
#include "engine/kept_saves.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/written_files.h"
#include "platform/files.h"

namespace cv {

namespace {

constexpr const char* kKeptEnding = ".kept";

// Kept files this copy made, by the base they were made beside.
std::map<std::string, std::string> g_own;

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

// The kept files of the base that may be read, oldest first.
void AddKeptNames(const std::string& base, std::vector<std::pair<std::filesystem::file_time_type, std::string>>& found) {
  namespace fs = std::filesystem;
  const std::string folder = plat::FolderOf(base);
  const std::string base_name = plat::FileNameOf(base);
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsKeptName(name, base_name)) continue;
    // Not through a link, never a FIFO or a device, and never another's: only what a save of ours
    // could have made.
    if (!plat::IsOwnPrivateFile(folder + name)) continue;
    std::error_code time_error;
    const fs::file_time_type when = fs::last_write_time(it->path(), time_error);
    found.emplace_back(when, folder + name);
  }
}

bool IsOwn(const std::string& name) {
  return std::any_of(g_own.begin(), g_own.end(), [&](const auto& own) { return own.second == name; });
}

// The kept save's bases: beside the file, and the same file in the player's own folder.
std::vector<std::string> KeptBases(const std::string& path, const std::string& player_path) {
  std::vector<std::string> bases = {SaveSideBase(path)};
  if (!player_path.empty()) {
    const std::string player = SaveSideBase(player_path);
    if (plat::FullPath(player) != plat::FullPath(bases[0])) bases.push_back(player);
  }
  return bases;
}

// Puts the lines into this copy's own kept file beside base; *why says why not.
bool KeepAt(const std::string& base, const std::vector<std::string>& lines, std::string* file, std::string* why) {
  const auto own = g_own.find(base);
  int error = 0;
  const std::string name = own != g_own.end() ? own->second : plat::MakeOwnFile(base, kKeptEnding, &error);
  if (name.empty()) {
    *why = std::strerror(error != 0 ? error : EIO);
    return false;
  }
  const plat::SaveResult saved = plat::SaveLines(name, lines, {.private_file = true, .in_place_allowed = false});
  if (saved.saved != plat::Saved::kReplaced) {
    *why = std::strerror(saved.error != 0 ? saved.error : EIO);
    // Only the empty file just made goes: a kept file of an earlier save still holds that save.
    if (own == g_own.end()) plat::DeleteFile(name);
    return false;
  }
  g_own[base] = name;
  *file = plat::FullPath(name);
  return true;
}

}  // namespace

std::vector<KeptSave> ReadKeptSaves(const std::string& path, const std::string& player_path, size_t max_line_length) {
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
  for (const std::string& base : KeptBases(path, player_path)) AddKeptNames(base, found);
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KeptSave> kept;
  for (const auto& [when, name] : found) {
    plat::TextReader in(name);
    // Looked at again once open: the name may lead elsewhere by now.
    if (!in.IsOpen() || !in.OwnPrivate()) continue;
    KeptSave save{name, {}, IsOwn(name)};
    bool whole = true;
    do {
      bool too_long = false;
      std::string line = in.ReadLine(max_line_length, &too_long);
      if (too_long) whole = false;
      else save.lines.push_back(std::move(line));
    } while (!in.Eof());
    // A read that failed part-way, or stopped at the reader's bound, is not what was kept.
    if (FoundBy(in).kind != FileFound::kFile) whole = false;
    // A file cut short by a crash reads as one empty line: nothing to fold, nothing to remove.
    if (!whole || save.lines.empty() || (save.lines.size() == 1 && save.lines[0].empty())) continue;
    kept.push_back(std::move(save));
  }
  return kept;
}

KeptWhere KeepSave(const std::string& path, const std::string& player_path, const std::vector<std::string>& lines) {
  KeptWhere where;
  if (lines.empty()) {
    where.kind = KeptWhere::kNothingToKeep;
    return where;
  }
  const std::vector<std::string> bases = KeptBases(path, player_path);
  std::string beside_why;
  if (KeepAt(bases[0], lines, &where.file, &beside_why)) {
    where.kind = KeptWhere::kBeside;
    return where;
  }
  where.why = "not beside it (" + beside_why + ")";
  if (bases.size() < 2) {
    where.why += player_path.empty() ? ", and there is no folder of the player's own" : ", which is the player's own folder";
    return where;
  }
  std::string player_why;
  if (plat::MakeFolders(plat::FolderOf(bases[1]), &player_why) && KeepAt(bases[1], lines, &where.file, &player_why)) {
    where.kind = KeptWhere::kInPlayerFolder;
    where.why.clear();
    return where;
  }
  where.why += ", nor in " + plat::FolderOf(bases[1]) + " (" + player_why + ")";
  return where;
}

void RemoveKeptSaves(const std::vector<KeptSave>& folded) {
  for (const KeptSave& save : folded) {
    // Looked at again: what is under the name now must still be one of ours.
    if (plat::IsOwnPrivateFile(save.path)) plat::DeleteFile(save.path);
    for (auto it = g_own.begin(); it != g_own.end();) {
      it = it->second == save.path ? g_own.erase(it) : std::next(it);
    }
  }
}

void ForgetOwnKeptSaves(const std::vector<KeptSave>& read_back) {
  for (const KeptSave& save : read_back) {
    for (auto it = g_own.begin(); it != g_own.end();) {
      it = it->second == save.path ? g_own.erase(it) : std::next(it);
    }
  }
}

void ForgetOwnKeptSaves() { g_own.clear(); }

}  // namespace cv
