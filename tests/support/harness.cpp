// The test harness.
#include "support/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/utilities.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "engine/game_identity.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"

namespace cv::test {

namespace fs = std::filesystem;

GameFolder::GameFolder(bool with_assets) {
  old_dir_ = plat::CurrentDir();
  char pattern[] = "/tmp/kestrow-test-XXXXXX";
  // mkdtemp puts a unique ending in place of the X's and makes the folder. root_ ends with "/", so
  // the other paths are made by plain joining.
  root_ = std::string(mkdtemp(pattern)) + "/";
  fs::create_directories(common());
  fs::create_directories(game() + "music");
  const char* assets = std::getenv("KU_ASSET_DIR");
  if (with_assets && assets != nullptr && fs::exists(assets)) CopyBuiltAssets(assets, files());
  // The program's folder and the current one both become the test's, so files sought by either way
  // are found there.
  plat::SetProgramDirForTesting(root_);
  plat::ChangeDir(root_);
  if (const char* data = std::getenv("XDG_DATA_HOME")) {
    // Kept apart from the value, so that a variable set to an empty text is not taken for one that
    // was unset. The value is copied because setenv below may make the pointer from getenv
    // invalid.
    had_data_home_ = true;
    old_data_home_ = data;
  }
  setenv("XDG_DATA_HOME", (root_ + "player-data").c_str(), 1);
}

std::vector<std::string> BuiltAssetNames() {
  const char* list = std::getenv("KU_ASSET_LIST");
  std::vector<std::string> names;
  std::ifstream in(list != nullptr ? list : "");
  // One name to a line, blank lines passed over. Without a readable list the result is empty,
  // which the callers test for.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

void CopyBuiltAssets(const std::string& from, const std::string& to, const std::string& below) {
  const std::vector<std::string> names = BuiltAssetNames();
  // A failed ASSERT marks the test as failed and returns from this function only; the caller goes
  // on, with nothing copied.
  ASSERT_FALSE(names.empty()) << "no list of the built assets at KU_ASSET_LIST";
  for (const std::string& name : names) {
    if (name.compare(0, below.size(), below) != 0) continue;
    // The part in below is cut off the name: with "Common/", the asset "Common/a.png" lands in to
    // as "a.png", and names that begin otherwise are skipped.
    const fs::path target = fs::path(to) / name.substr(below.size());
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(from) / name, target, fs::copy_options::overwrite_existing);
  }
}

GameFolder::~GameFolder() {
  if (had_data_home_) setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  // The process leaves the folder before it is removed, so that it does not stay in a current
  // directory that is gone.
  plat::ChangeDir(old_dir_);
  plat::SetProgramDirForTesting("");
  std::error_code ignored;
  // The form with an error code does not throw over a file that cannot be removed, which in a
  // destructor would end the program.
  fs::remove_all(root_, ignored);
}

std::string GameFolder::game() const { return files() + GameFolderName(); }

std::string GameFolder::player() const {
  // "player-data" must stay the same as in the constructor's XDG_DATA_HOME, or tests would look
  // beside the place set there.
  return root_ + "player-data/" + MakerName + "/" + GameName1 + " " + GameName2 + "/";
}

void GameFolder::WriteFile(const std::string& path, const std::string& bytes) {
  // An existing file is emptied first. The stream's end writes out what is buffered, so the bytes
  // are in the file once the function returns.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string GameFolder::ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty text, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> GameFolder::ReadLines(const std::string& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    // Only "\r\n" ends a line: "a\r\nb" gives "a" and "b", "a\r\n" gives just "a", and a lone "\n"
    // stays within its line.
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

Harness::Harness() {
  plat::Init();
  plat::UseManualClock(100000);
  // Thrown as an exception, the end of the game unwinds to the test, which can catch it and look
  // at the code.
  plat::SetEndProcessHandler([](int code) { throw ProcessEnded{code}; });
  plat::EnableDrawLog(true);
  plat::SetPresentHook([this] {
    // Counted before the hook is called, so the first frame is number 1.
    ++frames_;
    const plat::DrawStats stats = plat::FrameDrawStats();
    // Drawing takes time on the manual clock: 2000 quads at a cost of 500 move it on by 1000. The
    // fraction is cut off, so 3 quads at 100 give 0.3 and the clock stays.
    plat::AdvanceClock(static_cast<int>(static_cast<double>(stats.quads) * quad_cost_ / 1000.0));
    if (hook_) hook_(frames_);
  });
  plat::SetPresentedHook([this] {
    if (after_hook_) after_hook_(frames_);
  });
}

Harness::~Harness() {
  // A program's end closes its audio layer (plat::EndProcess), which the unwinding end above never
  // reaches: without this, the sounds and channels of one test would stay held into the next test
  // of the same program, whose start-up forgets their handles, and every count of them is off.
  plat::ShutdownAudio();
  // The hooks hold this object's address, so they must be gone before it is.
  plat::SetPresentHook(nullptr);
  plat::SetPresentedHook(nullptr);
  plat::SetSleepHook(nullptr);
  plat::SetEndProcessHandler(nullptr);
  plat::EnableDrawLog(false);
  plat::UseSystemClock();
}

void TapKey(int vk) {
  // Down and up go in together, with no frame between them.
  plat::InjectKey(vk, true);
  plat::InjectKey(vk, false);
}

void TapMouse(int button) {
  plat::InjectMouseButton(button, true);
  plat::InjectMouseButton(button, false);
}

void RepeatKey(int vk) { plat::InjectKeyRepeat(vk); }

std::vector<plat::DrawRecord> TextsIn(const std::vector<plat::DrawRecord>& log) {
  std::vector<plat::DrawRecord> texts;
  for (const auto& record : log) {
    if (record.kind == plat::DrawKind::Text) texts.push_back(record);
  }
  return texts;
}

// The result points into the given log, so the log must outlive it and stay unchanged; a temporary
// would leave it dangling. The first record whose whole text is equal wins.
const plat::DrawRecord* FindText(const std::vector<plat::DrawRecord>& log, const std::string& text) {
  for (const auto& record : log) {
    if (record.kind == plat::DrawKind::Text && record.text == text) return &record;
  }
  return nullptr;
}

}  // namespace cv::test

// ---------------------------------------------------------------------------------------------
// A test program started by hand, outside ctest, gets the same headless drivers and the build's
// asset folder by default; when the assets are not there it stops with a message before any test
// runs, instead of letting tests trip over what is missing.

namespace cv::test {
namespace {

struct DefaultEnvironment {
  DefaultEnvironment() {
    // The last argument 0 leaves a variable that is already set as it is, so ctest or the user can
    // choose otherwise; the same holds for the lines below.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("KU_ASSET_DIR", KU_BUILT_ASSET_DIR, 0);
    setenv("KU_ASSET_LIST", KU_BUILT_ASSET_LIST, 0);
    setenv("KU_SOURCE_DIR", KU_BUILT_SOURCE_DIR, 0);
    ::testing::AddGlobalTestEnvironment(new AssetCheck);
  }

  // Registered from the constructor above; googletest owns the object and deletes it.
  class AssetCheck : public ::testing::Environment {
   public:
    void SetUp() override {
      const std::string assets = std::getenv("KU_ASSET_DIR");
      // A fatal failure in a global environment's SetUp makes googletest run none of the tests.
      ASSERT_TRUE(fs::is_directory(assets + "/Common"))
          << "The built assets are not at " << assets
          << ": build the project first (cmake --build build), or set KU_ASSET_DIR.";
      ASSERT_FALSE(BuiltAssetNames().empty())
          << "No list of the built assets at " << std::getenv("KU_ASSET_LIST")
          << ": configure and build the project first, or set KU_ASSET_LIST.";
    }
  };
};

// Built during static initialisation, so the variables are set and the check is registered before
// main runs.
const DefaultEnvironment g_default_environment;

}  // namespace
}  // namespace cv::test
