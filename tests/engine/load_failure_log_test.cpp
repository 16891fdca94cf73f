// Start-up with asset files that are there but broken: each gets one log line of its own under the
// step that loaded it (or, where the step writes no line, with its folder), and files that are
// simply absent get none; a broken face is read once for the run. And start-up when no background
// thread can be had: the work is done in place and the log is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound_effects.h"
#include "engine/display_mode.h"
#include "engine/settings_file.h"
#include "engine/shared_assets.h"
#include "engine/startup.h"
#include "engine/utilities.h"
#include "engine/game_run.h"
#include "game/game_state.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/wav_bytes.h"
#include "platform/worker_thread.h"
#include "support/file_opens.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::FileOpens;
using test::GameFolder;
using test::Harness;

// A WAV file of four channels, which the game does not play.
std::string FourChannelWav() {
  const std::vector<uint8_t> bytes = plat::WavBytes().Header().Fmt(1, 4, 8000, 16).Data(16, 16).bytes;
  return {bytes.begin(), bytes.end()};
}

class LoadFailureLog : public ::testing::Test {
 protected:
  void SetUp() override { plat::SetDisplayModesForTesting({}); }
  void TearDown() override {
    plat::RefuseWorkerThreadsForTesting(false);
    plat::SetDisplayModesForTesting({});
  }

  std::vector<std::string> Log() { return GameFolder::ReadLines(folder_.files() + "Debug.txt"); }
  std::vector<std::string> FailureLines() {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
      if (line.find(" not loaded") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The line logged right after the first line equal to step.
  std::string LineAfter(const std::string& step) {
    const auto log = Log();
    const auto it = std::find(log.begin(), log.end(), step);
    return it == log.end() || it + 1 == log.end() ? "" : *(it + 1);
  }

  Harness harness_;
  GameFolder folder_;
};

TEST_F(LoadFailureLog, EachBrokenFileGetsOneLineBeneathItsStep) {
  GameFolder::WriteFile(folder_.common() + "Blue Highway.ttf", "this is no font");
  GameFolder::WriteFile(folder_.common() + "Tessaly.png", "GIF89a and not a PNG");
  GameFolder::WriteFile(folder_.game() + "002.wav", FourChannelWav());
  StartUp();
  EXPECT_EQ(FailureLines(), (std::vector<std::string>{
                                "\t\tBlue Highway.ttf not loaded: not a font FreeType reads",
                                "\t\tTessaly.png not loaded: not a PNG file",
                                "\t\t002.wav not loaded: 4 channels are not played",
                            }));
  EXPECT_EQ(LineAfter("\tDefault Fonts"), "\t\tBlue Highway.ttf not loaded: not a font FreeType reads");
  EXPECT_EQ(LineAfter("\tLogos"), "\t\tTessaly.png not loaded: not a PNG file");
  EXPECT_EQ(LineAfter("\tSFX(2)"), "\t\t002.wav not loaded: 4 channels are not played");
  EXPECT_EQ(LineAfter("\t\t002.wav not loaded: 4 channels are not played"), "\tSFX(3)");
  // What loaded still loaded; what failed fell back as before.
  EXPECT_EQ(sfx[2], 0);
  EXPECT_NE(sfx[3], 0);
  EXPECT_EQ(VrelLogo, 0);
  EXPECT_NE(logo, 0);
  EXPECT_EQ(Fontb[10], 0);
  EXPECT_NE(Fontb[0], 0);
  EXPECT_EQ(Log().back(), "Finished Loading");
}

// A face of bitmap strikes (Terminus, as players drop it in) loads at the sizes it holds; the
// line names the others, once for the whole face.
TEST_F(LoadFailureLog, ABitmapFaceNamesTheSizesItLacks) {
  const std::string terminus = GameFolder::ReadFile("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  GameFolder::WriteFile(folder_.common() + "SVBasicManual.ttf", terminus);
  StartUp();
  EXPECT_EQ(FailureLines(), (std::vector<std::string>{
                                "\t\tSVBasicManual.ttf not loaded at 9, 21, 38, 48, 62, 76, 115 px: "
                                "a bitmap face without that size",
                            }));
  // The 800-wide display asks for 14 and 28 px (grid indices 1 and 3, slot 1): strikes of it.
  EXPECT_NE(Fontb[1], 0);
  EXPECT_NE(Fontb[3], 0);
  EXPECT_NE(Font[1], 0);
  EXPECT_EQ(Fontb[2], 0);  // 21 px
}

TEST_F(LoadFailureLog, AbsentFilesAreNoFailure) {
  for (const std::string& file : {folder_.game() + "003.wav", folder_.game() + "grass.png",
                                  folder_.game() + "music/d1-1.wav", folder_.game() + "music/bass01.wav",
                                  folder_.common() + "November.ttf", folder_.common() + "Tessaly.png",
                                  folder_.common() + "badgeget.wav"}) {
    plat::DeleteFile(file);
  }
  StartUp();
  EXPECT_EQ(FailureLines(), std::vector<std::string>{});
  EXPECT_EQ(Log().back(), "Finished Loading");
}

// The game's pictures and music samples load after the engine test's lines, under no step of their
// own: their lines name the game folder. A sheet loaded both smooth and sharp has one line.
TEST_F(LoadFailureLog, GameFolderFilesNameTheirFolderAndASheetHasOneLine) {
  for (const std::string& file : {folder_.common() + "icons.png", folder_.game() + "menu.png",
                                  folder_.game() + "grass.png", folder_.game() + "music/d1-1.wav"}) {
    GameFolder::WriteFile(file, "not what its name says");
  }
  StartUp();
  const std::string game = GameFolderName();
  EXPECT_EQ(FailureLines(), (std::vector<std::string>{
                                "\t\ticons.png not loaded: not a PNG file",
                                "\t\t" + game + "music/d1-1.wav not loaded: not a WAV file",
                                "\t\t" + game + "menu.png not loaded: not a PNG file",
                                "\t\t" + game + "grass.png not loaded: not a PNG file",
                            }));
  EXPECT_EQ(LineAfter("\tDefault Icons"), "\t\ticons.png not loaded: not a PNG file");
  EXPECT_EQ(LineAfter("\t\ticons.png not loaded: not a PNG file"), "\tLogos");
  EXPECT_EQ(CommonIconsF, 0);
  EXPECT_EQ(CommonIcons, 0);
  EXPECT_EQ(menuimg, 0);
  EXPECT_EQ(menuimgb, 0);
  EXPECT_NE(gfx, 0);
  EXPECT_EQ(Log().back(), "Finished Loading");
}

// A face that fails is read once in the run, however many sizes ask for it and after a display
// change too, and its lines are what they were: one for each load of the fonts that uses it.
TEST_F(LoadFailureLog, AFailingFaceIsReadOncePerRun) {
  const std::string terminus = GameFolder::ReadFile("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
  ASSERT_FALSE(terminus.empty()) << "setup.sh installs fonts-terminus-otb";
  GameFolder::WriteFile(folder_.common() + "Blue Highway.ttf", "this is no font");
  GameFolder::WriteFile(folder_.common() + "SVBasicManual.ttf", terminus);
  FileOpens no_font(folder_.common() + "Blue Highway.ttf");
  FileOpens strikes(folder_.common() + "SVBasicManual.ttf");
  plat::SetDisplayModesForTesting({{800, 600, 32, 60}, {1024, 768, 32, 60}});
  StartUp();
  // Wider than 800 the main face is another file, and the second face is asked at other sizes.
  Options[OptWidth] = 1024;
  Options[OptHeight] = 768;
  ChangeRes();
  ASSERT_EQ(MyScrw, 1024);
  EXPECT_EQ(no_font.Count(), 1);
  EXPECT_EQ(strikes.Count(), 1);
  EXPECT_EQ(FailureLines(), (std::vector<std::string>{
                                "\t\tSVBasicManual.ttf not loaded at 9, 21, 38, 48, 62, 76, 115 px: "
                                "a bitmap face without that size",
                                "\t\tBlue Highway.ttf not loaded: not a font FreeType reads",
                                "\t\tBlue Highway.ttf not loaded: not a font FreeType reads",
                            }));
}

TEST_F(LoadFailureLog, StartUpWithoutThreadsEndsWithTheSameLog) {
  // Each run opens its audio device afresh, which start-up hands to a thread of its own.
  plat::ShutdownAudio();
  StartUp();
  const std::vector<std::string> threaded = Log();
  const std::string driver = plat::CurrentAudioDriver();

  plat::ShutdownAudio();
  plat::RefuseWorkerThreadsForTesting(true);
  StartUp();
  EXPECT_EQ(Log(), threaded);
  EXPECT_EQ(plat::CurrentAudioDriver(), driver);
  EXPECT_FALSE(driver.empty());
  EXPECT_NE(CommonIconsF, 0);
  EXPECT_NE(BadgeIcons, 0);
  EXPECT_NE(VrelLogo, 0);
}

}  // namespace
}  // namespace cv
