// The test harness: the real platform layer, headless, with a manual clock, a program folder of the
// test's own, a hook at every present, and a process end that unwinds instead of exiting.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/draw.h"

namespace cv::test {

// Thrown where the program would end the process.
struct ProcessEnded {
  int code;
};

// The files the build lays out in Files/, as paths below it, from the list the build writes
// (KU_ASSET_LIST): the same files the install takes.
std::vector<std::string> BuiltAssetNames();
// Copies the listed files found under `below` (a folder of Files/ such as "027/music/", or all of
// them) from the asset folder `from` into `to`, and nothing else that folder holds: the build's
// Files/ is also where ./run.sh plays.
void CopyBuiltAssets(const std::string& from, const std::string& to, const std::string& below = "");

// A fresh program folder laid out like the installed game (Files/, Files/Common/, the game folder),
// with the built assets copied in; removed again at the end of the test. While it lives the
// player's own folder lies inside it too (XDG_DATA_HOME), not made: no test reads or writes the
// real one of the user running the tests.
class GameFolder {
 public:
  explicit GameFolder(bool with_assets = true);
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const std::string& root() const { return root_; }
  std::string files() const { return root_ + "Files/"; }
  std::string common() const { return files() + "Common/"; }
  std::string game() const;
  // The player's own folder, with a trailing "/".
  std::string player() const;

  // Writes bytes as they are (no line-end translation).
  static void WriteFile(const std::string& path, const std::string& bytes);
  static std::string ReadFile(const std::string& path);
  // The file's lines split at CR LF; a missing file gives no lines.
  static std::vector<std::string> ReadLines(const std::string& path);

 private:
  std::string root_;
  std::string old_dir_;
  bool had_data_home_ = false;
  std::string old_data_home_;
};

// Installs the manual clock, the unwinding process end and the present hook; undoes them after.
class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Runs at every present with the number of the frame (from 1 for this harness).
  void OnFrame(std::function<void(long frame)> hook) { hook_ = std::move(hook); }
  // Runs once each present is over (see SetPresentedHook), with the same frame number: where the
  // heap is read.
  void AfterFrame(std::function<void(long frame)> hook) { after_hook_ = std::move(hook); }
  // Each present also moves the manual clock on by this many milliseconds per 1000 quads drawn,
  // so the engine test meets a "machine" of known speed and ends after a few passes.
  void SetQuadCost(double ms_per_1000_quads) { quad_cost_ = ms_per_1000_quads; }
  long frames() const { return frames_; }

 private:
  std::function<void(long)> hook_;
  std::function<void(long)> after_hook_;
  double quad_cost_ = 2.0;
  long frames_ = 0;
};

// Input as a hand gives it, set between two polls (from a frame hook or a sleep hook).
// A tap: the key goes down and up again before the program polls it.
void TapKey(int vk);
// A click of mouse button 1 (left), 2 or 3, down and up again before the program polls it.
void TapMouse(int button);
// One auto-repeat of a key that is held, as the system sends while it stays down.
void RepeatKey(int vk);

// Text records of a draw log, for assertions.
std::vector<plat::DrawRecord> TextsIn(const std::vector<plat::DrawRecord>& log);
const plat::DrawRecord* FindText(const std::vector<plat::DrawRecord>& log, const std::string& text);

}  // namespace cv::test
