// Start-up with an audio device that does not open: the game runs silent and the log says why,
// beneath the step that chose the device. OpenAL fixes its backend at its first call in a process,
// so the start-up runs in a child process of this program whose OpenAL has only the wave writer,
// which opens no device without a file to write to.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "support/harness.h"

namespace cv {
namespace {

using test::GameFolder;

constexpr const char* kChildLog = "KU_AUDIO_DEVICE_CHILD_LOG";

// In the child: start up and keep the log where the parent looks for it.
void StartUpAndKeepLog(const std::string& keep) {
  test::Harness harness;
  GameFolder folder;
  plat::SetDisplayModesForTesting({});
  StartUp();
  EXPECT_EQ(plat::CurrentAudioDriver(), "");
  std::filesystem::copy_file(folder.files() + "Debug.txt", keep);
}

TEST(AudioDeviceLog, ADeviceThatDoesNotOpenIsLoggedBeneathSetAudioDriver) {
  if (const char* keep = std::getenv(kChildLog)) {
    StartUpAndKeepLog(keep);
    return;
  }
  char pattern[] = "/tmp/audio_device_log_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string log_path = std::string(pattern) + "/Debug.txt";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string command = std::string(kChildLog) + "=" + log_path + " ALSOFT_DRIVERS=wave ALSOFT_CONF=/dev/null " +
                              self + " --gtest_filter=AudioDeviceLog.* > " + pattern + "/child.txt 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << GameFolder::ReadFile(std::string(pattern) + "/child.txt");

  const std::vector<std::string> log = GameFolder::ReadLines(log_path);
  const auto step = std::find(log.begin(), log.end(), "Set Audio Driver");
  ASSERT_NE(step, log.end());
  ASSERT_LT(step + 2, log.end());
  EXPECT_EQ(*(step - 1), "Setting Audio Driver");
  EXPECT_EQ(*(step + 1),
            "\t\tOpenAL Default not opened: no sound device could be opened; the game goes on without sound");
  EXPECT_EQ(*(step + 2), "");
  EXPECT_EQ(log.back(), "Finished Loading") << "a silent game still starts";
  std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace cv
