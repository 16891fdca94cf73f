// The settings file "Setup.ini": read once at start-up, written whole on Tab, "Apply" and exit.
// The reader does not track sections: every key is recognised on any line.
#include "engine/settings_file.h"

#include "controls/controls.h"
#include "engine/debug_log.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace cv {

std::array<int, 100> Options{};
std::vector<std::string> AuxDrivers;

namespace {

int AbsNumber(std::string_view text) { return plat::AbsSaturated(plat::TextToInt(text)); }

// The first n characters, upper-cased (a shorter name is compared whole).
std::string UpperPrefix(const std::string& name, size_t n) { return Upper(name.substr(0, n)); }

bool DriverIndexValid(int index) {
  return index >= 0 && index < static_cast<int>(AuxDrivers.size());
}

}  // namespace

int LoadIni() {
  const std::string path = SettingsFilePath(kSettingsFileName);
  if (plat::FileType(path) != 1) return 0;
  plat::TextReader file(path);
  if (!file.IsOpen()) return 0;
  Debug("\tReading Setup File");

  int driver_line_seen = 0;
  do {
    const std::string line = file.ReadLine();
    const std::string key = IniLeft(line);
    const std::string value = IniRight(line);

    if (key == "AUDIODRIVER") {
      driver_line_seen = 1;
      for (size_t i = 0; i < AuxDrivers.size(); ++i) {
        if (value == AuxDrivers[i]) Options[OptAudioDriver] = static_cast<int>(i);
      }
    }
    if (key == "FULLSCREEN") {
      const std::string v = Upper(value);
      if (v == "TRUE" || v == "ON") {
        Options[OptFullscreen] = 1;
        Debug("\tSetting to Fullscreen");
      }
    }
    if (key == "GFX ENGINE" || key == "GFXENGINE") {
      const std::string v = Upper(value);
      if (v == "DX9") {
        Options[OptGfxEngine] = 1;
        Debug("\tDirectX 9 Mode");
      } else if (v == "DX7") {
        Options[OptGfxEngine] = 2;
        Debug("\tDirectX 7 Mode");
      }
    }
    if (key == "WIDTH") Options[OptWidth] = AbsNumber(value);
    if (key == "HEIGHT") Options[OptHeight] = AbsNumber(value);
    if (key == "ESS") {
      Options[OptESS] = 1;
      Debug("\tAssuming Emergency Slow System values.");
    }
    if (key == "KEY") {
      const int index = AbsNumber(SplitText(value, ",", 1, 0));
      const int code = AbsNumber(SplitText(value, ",", 2, 0));
      if (index >= 0 && index <= 99) KeyV[static_cast<size_t>(index)] = code;
    }
    if (key == "MASTER") Options[OptMaster] = AbsNumber(value);
    if (key == "SOUND") Options[OptSound] = AbsNumber(value);
    if (key == "MUSIC") Options[OptMusic] = AbsNumber(value);
  } while (!file.Eof());
  return driver_line_seen;
}

void PickAudioDriver(int driver_line_seen) {
  if (driver_line_seen == 0) {
    bool chosen = false;
    for (size_t i = 0; i < AuxDrivers.size(); ++i) {
      const std::string& name = AuxDrivers[i];
      if (UpperPrefix(name, 6) == "OPENAL" && !chosen) {
        Options[OptAudioDriver] = static_cast<int>(i);
        chosen = true;
      }
      if (UpperPrefix(name, 4) == "FREE") {
        Options[OptAudioDriver] = static_cast<int>(i);
        chosen = true;
      }
      if (UpperPrefix(name, 6) == "DIRECT") {
        Options[OptAudioDriver] = static_cast<int>(i);
        chosen = true;
      }
    }
  }
  Debug("Setting Audio Driver");
  // An empty or short driver list names no driver: the layer keeps its own default.
  if (DriverIndexValid(Options[OptAudioDriver])) {
    const std::string& name = AuxDrivers[static_cast<size_t>(Options[OptAudioDriver])];
    // The device opens on a thread of its own; the step waits for it below, to log a failure.
    if (plat::AudioDriverExists(name)) {
      if (UpperPrefix(name, 6) != "OPENAL") {
        plat::StartAudioDriver(name);
      } else if (plat::EnableOpenAL()) {
        plat::StartAudioDriver(name);
      }
    }
  }
  Debug("Set Audio Driver");
  // A game left silent says why, beneath the step that chose the device.
  if (const std::string why = plat::AudioDeviceFailure(); !why.empty()) Debug("\t\t" + why);
}

std::vector<std::string> SettingsFileLines() {
  std::vector<std::string> lines;
  lines.push_back("[Graphics]");
  if (Options[OptFullscreen] == 0) lines.push_back("Fullscreen = False");
  if (Options[OptFullscreen] == 1) lines.push_back("Fullscreen = True");
  if (Options[OptGfxEngine] == 0) lines.push_back("GFX Engine = OpenGL");
  if (Options[OptGfxEngine] == 1) lines.push_back("GFX Engine = DX9");
  if (Options[OptGfxEngine] == 2) lines.push_back("GFX Engine = DX7");
  lines.push_back("Width=" + std::to_string(Options[OptWidth]));
  lines.push_back("Height=" + std::to_string(Options[OptHeight]));
  if (Options[OptESS] == 1) {
    lines.push_back("ESS=1 ; This is a slow system, and things must run a wee bit slower for it.  Awww..");
  }
  lines.push_back("");
  lines.push_back("[Audio]");
  lines.push_back("Master = " + std::to_string(Options[OptMaster]));
  lines.push_back("Sound = " + std::to_string(Options[OptSound]));
  lines.push_back("Music = " + std::to_string(Options[OptMusic]));
  const std::string driver =
      DriverIndexValid(Options[OptAudioDriver]) ? AuxDrivers[static_cast<size_t>(Options[OptAudioDriver])] : "";
  lines.push_back("AudioDriver = " + driver);
  for (const std::string& name : AuxDrivers) lines.push_back("; AudioDriver = " + name);
  lines.push_back("");
  lines.push_back("[Controls]");
  for (int i = 0; i <= 99; ++i) {
    if (KeyV[static_cast<size_t>(i)] > 0) {
      lines.push_back("Key=" + std::to_string(i) + "," + std::to_string(KeyV[static_cast<size_t>(i)]));
    }
  }
  return lines;
}

int SaveIni() {
  plat::ChangeDir("..");
  if (!plat::WriteLinesAtomically(SettingsFilePath(kSettingsFileName), SettingsFileLines())) {
    Debug("\tCould not write the settings file; the previous one is kept.");
  }
  plat::ChangeDir(GameFolderName());
  return 0;
}

}  // namespace cv
