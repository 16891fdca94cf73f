// What a save of the settings file merges: this run's own changes over the file as a start would
// read it now. A slot the file leaves out is what a start gives it (the default, or for the driver
// the automatic choice), and the driver a start chose for a file that named none is no change of
// this run's. The whole merged file is compared, line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/debug_log.h"
#include "engine/settings_file.h"
#include "platform/files.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;

class SettingsFileMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    ASSERT_TRUE(plat::ChangeDir(folder_.files()));
    OpenDebugLog("Debug.txt");
  }
  void TearDown() override {
    CloseDebugLog();
    ForgetSettingsFileSeen();
  }

  // The tables as start-up stores them before it reads the file, and nothing remembered of a file.
  static void Reset() {
    Options.fill(0);
    Options[OptWidth] = 800;
    Options[OptHeight] = 600;
    Options[OptMaster] = Options[OptSound] = Options[OptMusic] = 50;
    SetDefaultBindings();
    // Names no audio layer has, so the start below sets no driver; the automatic choice takes the
    // second, so it differs from the default index 0.
    AuxDrivers = {"Plain Test Driver", "OpenAL Test Driver"};
    ForgetSettingsFileSeen();
  }

  // The settings part of start-up over a file of these bytes; the game folder is current after it,
  // as it is whenever the program saves.
  void StartWith(const std::string& bytes) {
    WriteSettings(bytes);
    ASSERT_TRUE(plat::ChangeDir(folder_.files()));
    PickAudioDriver(LoadIni());
    ASSERT_TRUE(plat::ChangeDir(folder_.game()));
  }
  void WriteSettings(const std::string& bytes) { GameFolder::WriteFile(Path(), bytes); }
  std::vector<std::string> SettingsOnDisk() const { return GameFolder::ReadLines(Path()); }
  std::string Path() const { return folder_.files() + kSettingsFileName; }

  GameFolder folder_{false};
};

// The start read a file that set nearly every slot away from its default; the run then changed
// the music volume and one key. The other copy's file, as it is at the save, leaves out every line
// but one (or all of them): each slot missing from it is what a start would give it, not this
// run's value, nor the table as it was before the run.
TEST_F(SettingsFileMerge, ASlotMissingFromTheFileIsWhatAStartWouldReadForIt) {
  const std::vector<std::string> controls = {"[Controls]", "Key=0,38", "Key=3,37", "Key=5,39", "Key=8,40",
                                             "Key=10,90", "Key=11,77", "Key=12,67", "Key=13,86"};
  struct Case {
    const char* name;
    const char* file_now;
    const char* master;
  } cases[] = {
      {"one line", "Master = 70\r\n", "Master = 70"},
      {"an empty file", "", "Master = 50"},
      {"what a person left", "[Graphics]\r\n; AudioDriver = Plain Test Driver\r\n", "Master = 50"},
  };
  for (const Case& c : cases) {
    Reset();
    StartWith(
        "Fullscreen = True\r\nGFX Engine = DX9\r\nWidth=1024\r\nHeight=768\r\nESS=1\r\n"
        "Master = 40\r\nSound = 30\r\nMusic = 20\r\nAudioDriver = Plain Test Driver\r\n"
        "Key=0,87\r\nKey=3,0\r\nKey=11,88\r\nKey=42,300\r\n");
    ASSERT_EQ(Options[OptWidth], 1024) << c.name;  // the start read the file
    ASSERT_EQ(KeyV[3], 0) << c.name;
    Options[OptMusic] = 5;
    KeyV[11] = 77;
    WriteSettings(c.file_now);
    SaveIni();

    std::vector<std::string> expected = {"[Graphics]", "Fullscreen = False", "GFX Engine = OpenGL", "Width=800",
                                         "Height=600", "", "[Audio]", c.master, "Sound = 50", "Music = 5",
                                         "AudioDriver = OpenAL Test Driver", "; AudioDriver = Plain Test Driver",
                                         "; AudioDriver = OpenAL Test Driver", ""};
    expected.insert(expected.end(), controls.begin(), controls.end());
    EXPECT_EQ(SettingsOnDisk(), expected) << c.name;
  }
}

// The start read a file that names no driver and chose one itself. That choice is what the run
// took from the file, not a change of its own: the driver the other copy saves meanwhile stays.
// A driver the player picks in this run is this run's change and is written.
TEST_F(SettingsFileMerge, TheDriverAStartChoseIsNotThisRunsChange) {
  struct Case {
    const char* name;
    int picked;  // the driver the player picks in this run, -1 for none
    const char* file_now;
    const char* driver_line;
  } cases[] = {
      {"the other copy's driver", -1, "AudioDriver = Plain Test Driver\r\n", "AudioDriver = Plain Test Driver"},
      {"a file still naming none", -1, "Width=640\r\n", "AudioDriver = OpenAL Test Driver"},
      {"the player's pick", 0, "AudioDriver = OpenAL Test Driver\r\n", "AudioDriver = Plain Test Driver"},
  };
  for (const Case& c : cases) {
    Reset();
    StartWith("Width=1024\r\n");
    ASSERT_EQ(Options[OptAudioDriver], 1) << c.name;  // the automatic choice
    if (c.picked >= 0) Options[OptAudioDriver] = c.picked;
    WriteSettings(c.file_now);
    SaveIni();
    const std::vector<std::string> lines = SettingsOnDisk();
    std::vector<std::string> driver_lines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(driver_lines),
                 [](const std::string& line) { return line.rfind("AudioDriver = ", 0) == 0; });
    EXPECT_EQ(driver_lines, std::vector<std::string>{c.driver_line}) << c.name;
    // A second save with nothing changed since keeps what the file then holds.
    WriteSettings("AudioDriver = Plain Test Driver\r\n");
    SaveIni();
    const std::vector<std::string> again = SettingsOnDisk();
    EXPECT_NE(std::find(again.begin(), again.end(), "AudioDriver = Plain Test Driver"), again.end()) << c.name;
  }
}

}  // namespace
}  // namespace cv
