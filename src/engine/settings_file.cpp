// The settings file "Setup.ini": read once at start-up, written whole on Tab, "Apply" and exit.
// The reader does not track sections: every key is recognised on any line.
//
// Two copies of the game may share the file. A save therefore reads it again under a lock and
// writes only the settings this run changed over what it holds now, so neither copy undoes the
// other's changes.
#include "engine/settings_file.h"

#include <algorithm>
#include <optional>

#include "controls/controls.h"
#include "engine/debug_log.h"
#include "engine/kept_saves.h"
#include "engine/save_outcome.h"
#include "engine/utilities.h"
#include "engine/written_files.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace cv {

std::array<int, 100> Options{};
std::vector<std::string> AuxDrivers;

namespace {

// A kept save's lines are the settings file's own: far shorter than this.
constexpr size_t kMaxSettingsLineLength = 4096;

int AbsNumber(std::string_view text) { return plat::AbsSaturated(plat::TextToInt(text)); }

// The first n characters, upper-cased (a shorter name is compared whole).
std::string UpperPrefix(const std::string& name, size_t n) { return Upper(name.substr(0, n)); }

bool DriverIndexValid(int index) {
  return index >= 0 && index < static_cast<int>(AuxDrivers.size());
}

// The tables a save compares and writes: Options and KeyV, or copies of them.
struct SettingsTables {
  std::array<int, 100> options;
  std::array<int, 101> keys;
  // The driver the file names when this run lists no driver of that name (its sound server was
  // away at the start, say); empty when the name is listed. It is the player's choice all the
  // same, and is written back as it was until the player chooses another.
  std::string unlisted_driver;
};

// This run's unlisted driver, as the file named it at start-up.
std::string g_unlisted_driver;

// The tables before the file was read at start-up: what a line missing from the file leaves.
std::optional<SettingsTables> g_defaults;
// The tables as this run last took them from the file or gave them to it; a slot that differs
// from these now is a change this run made itself.
std::optional<SettingsTables> g_seen;

SettingsTables CurrentTables() {
  // A driver the player chose in the overlay since is the choice from then on.
  const bool chosen_since = g_seen && Options[OptAudioDriver] != g_seen->options[OptAudioDriver];
  return {Options, KeyV, chosen_since ? "" : g_unlisted_driver};
}

// What *driver_line_seen says of the lines read so far.
constexpr int kNoDriverLine = 0, kUnlistedDriverLine = 1, kListedDriverLine = 2;

// Takes one line of the settings file over the tables; *driver_line_seen is set when it names a
// driver, and note hears the start-up log lines.
template <typename Note>
void ReadSettingsLine(const std::string& line, SettingsTables& tables, int* driver_line_seen, const Note& note) {
  std::array<int, 100>& options = tables.options;
  const std::string key = IniLeft(line);
  const std::string value = IniRight(line);

  if (key == "AUDIODRIVER") {
    bool listed = false;
    for (size_t i = 0; i < AuxDrivers.size(); ++i) {
      if (value == AuxDrivers[i]) {
        options[OptAudioDriver] = static_cast<int>(i);
        listed = true;
      }
    }
    // A listed driver the lines named is the one in force, whatever unlisted name another line
    // gives: that name is kept only where no line named a driver this run lists.
    if (listed) {
      *driver_line_seen = kListedDriverLine;
      tables.unlisted_driver.clear();
    } else if (*driver_line_seen != kListedDriverLine) {
      *driver_line_seen = kUnlistedDriverLine;
      tables.unlisted_driver = value;
    }
  }
  if (key == "FULLSCREEN") {
    const std::string v = Upper(value);
    if (v == "TRUE" || v == "ON") {
      options[OptFullscreen] = 1;
      note("\tSetting to Fullscreen");
    }
  }
  if (key == "GFX ENGINE" || key == "GFXENGINE") {
    const std::string v = Upper(value);
    if (v == "DX9") {
      options[OptGfxEngine] = 1;
      note("\tDirectX 9 Mode");
    } else if (v == "DX7") {
      options[OptGfxEngine] = 2;
      note("\tDirectX 7 Mode");
    }
  }
  if (key == "WIDTH") options[OptWidth] = AbsNumber(value);
  if (key == "HEIGHT") options[OptHeight] = AbsNumber(value);
  if (key == "ESS") {
    options[OptESS] = 1;
    note("\tAssuming Emergency Slow System values.");
  }
  if (key == "KEY") {
    const int index = AbsNumber(SplitText(value, ",", 1, 0));
    const int code = AbsNumber(SplitText(value, ",", 2, 0));
    if (index >= 0 && index <= 99) tables.keys[static_cast<size_t>(index)] = code;
  }
  if (key == "MASTER") options[OptMaster] = AbsNumber(value);
  if (key == "SOUND") options[OptSound] = AbsNumber(value);
  if (key == "MUSIC") options[OptMusic] = AbsNumber(value);
}

// Reads the settings file's lines over the tables, writing the start-up log lines when log is set.
// -1 without a file read (*found says what was there), else 1 when a line named a driver and 0
// when none did.
int ReadSettingsInto(const std::string& path, SettingsTables& tables, bool log, FileFound* found = nullptr) {
  plat::TextReader file(path);
  if (found != nullptr) *found = FoundBy(file);
  if (file.found() != plat::TextReader::Found::kFile) return -1;
  const auto note = [log](std::string_view text) {
    if (log) Debug(text);
  };
  note("\tReading Setup File");
  // Taken only once read whole: a read that fails part-way, or stops at the reader's bound, is no
  // file read.
  SettingsTables read = tables;
  int driver_line_seen = 0;
  do {
    ReadSettingsLine(file.ReadLine(), read, &driver_line_seen, note);
  } while (!file.Eof());
  const FileFound after = FoundBy(file);
  if (found != nullptr) *found = after;
  if (after.kind != FileFound::kFile) return -1;
  tables = read;
  return driver_line_seen;
}

// The settings a kept save holds: the lines of the changes its copy made, taken over the tables.
// Its lines say what a slot became, so the settings a file's lines only ever switch on are read
// both ways here.
void ReadKeptInto(const KeptSave& save, SettingsTables& tables) {
  int driver_line_seen = 0;
  for (const std::string& line : save.lines) {
    const std::string key = IniLeft(line);
    if (key == "FULLSCREEN") tables.options[OptFullscreen] = 0;
    if (key == "GFX ENGINE" || key == "GFXENGINE") tables.options[OptGfxEngine] = 0;
    if (key == "ESS" && IniRight(line) == "0") {
      tables.options[OptESS] = 0;
      continue;
    }
    ReadSettingsLine(line, tables, &driver_line_seen, [](std::string_view) {});
  }
}

// The lines of the settings this run changed since it last read or wrote the file: what a kept
// save holds, so that bringing it in later changes nothing another copy saved meanwhile. A key
// unbound since is written with code 0, which a read takes as unbound.
std::vector<std::string> ChangedLines(const SettingsTables& current, const SettingsTables& seen) {
  struct Slot {
    int slot;
    const char* key;
  };
  static constexpr Slot kSlots[] = {{OptFullscreen, "FULLSCREEN"}, {OptGfxEngine, "GFX ENGINE"}, {OptWidth, "WIDTH"},
                                    {OptHeight, "HEIGHT"},         {OptESS, "ESS"},             {OptMaster, "MASTER"},
                                    {OptSound, "SOUND"},           {OptMusic, "MUSIC"},         {OptAudioDriver, "AUDIODRIVER"}};
  std::vector<std::string> lines;
  if (current.options[OptESS] == 0 && seen.options[OptESS] != 0) lines.push_back("ESS=0");
  for (const std::string& line : SettingsFileLines(current.options, current.keys, current.unlisted_driver)) {
    const std::string key = IniLeft(line);
    for (const Slot& slot : kSlots) {
      const size_t i = static_cast<size_t>(slot.slot);
      if (key == slot.key && current.options[i] != seen.options[i]) lines.push_back(line);
    }
  }
  for (size_t i = 0; i <= 99; ++i) {
    if (current.keys[i] != seen.keys[i]) lines.push_back("Key=" + std::to_string(i) + "," + std::to_string(current.keys[i]));
  }
  return lines;
}

// The automatic driver choice of a file that names none.
void ChooseDriverAutomatically(std::array<int, 100>& options) {
  bool chosen = false;
  for (size_t i = 0; i < AuxDrivers.size(); ++i) {
    const std::string& name = AuxDrivers[i];
    if (UpperPrefix(name, 6) == "OPENAL" && !chosen) {
      options[OptAudioDriver] = static_cast<int>(i);
      chosen = true;
    }
    if (UpperPrefix(name, 4) == "FREE") {
      options[OptAudioDriver] = static_cast<int>(i);
      chosen = true;
    }
    if (UpperPrefix(name, 6) == "DIRECT") {
      options[OptAudioDriver] = static_cast<int>(i);
      chosen = true;
    }
  }
}

// The tables a start would take from the file: the defaults, the file's lines over them and, when
// no line names a driver, the automatic choice. Nothing without a file read (*found says why).
std::optional<SettingsTables> TablesAsStartWouldRead(const std::string& path, FileFound* found = nullptr) {
  SettingsTables tables = *g_defaults;
  const int driver_line_seen = ReadSettingsInto(path, tables, false, found);
  if (driver_line_seen < 0) return std::nullopt;
  if (driver_line_seen == 0) ChooseDriverAutomatically(tables.options);
  return tables;
}

// Slot by slot: this run's value where it changed it, else what the file holds.
template <size_t N>
std::array<int, N> ChangesOver(const std::array<int, N>& current, const std::array<int, N>& seen,
                               std::array<int, N> file) {
  for (size_t i = 0; i < N; ++i) {
    if (current[i] != seen[i]) file[i] = current[i];
  }
  return file;
}

// What a save writes: this run's own changes over what the file holds now, with the kept saves'
// changes brought in, so that another copy's changes saved meanwhile survive. Before start-up has
// read the file that is the tables as they are; without a file, this run's changes over the
// defaults.
SettingsTables ChangesOverFile(const std::optional<SettingsTables>& file, const std::vector<KeptSave>& kept) {
  const SettingsTables current = CurrentTables();
  if (!g_defaults || !g_seen) return current;
  // This copy's own kept changes are in its tables already.
  const bool others_kept = std::any_of(kept.begin(), kept.end(), [](const KeptSave& save) { return !save.own; });
  if (!file && !others_kept) return current;
  SettingsTables now = file ? *file : *g_defaults;
  if (!file) ChooseDriverAutomatically(now.options);
  for (const KeptSave& save : kept) {
    if (!save.own) ReadKeptInto(save, now);
  }
  // The driver's name goes with its slot: this run's where the run changed either, else the file's.
  const bool driver_changed = current.options[OptAudioDriver] != g_seen->options[OptAudioDriver] ||
                              current.unlisted_driver != g_seen->unlisted_driver;
  return {ChangesOver(current.options, g_seen->options, now.options),
          ChangesOver(current.keys, g_seen->keys, now.keys),
          driver_changed ? current.unlisted_driver : now.unlisted_driver};
}

// After a save, a slot written with this run's value counts as unchanged only if the file gives
// that value back (an unbound default key reads back bound, so it stays this run's change); a
// slot written with the other copy's value makes this run's own value the unchanged one.
template <size_t N>
std::array<int, N> SeenAfterWriting(const std::array<int, N>& current, const std::array<int, N>& written,
                                    const std::array<int, N>& read_back) {
  std::array<int, N> seen{};
  for (size_t i = 0; i < N; ++i) seen[i] = written[i] == current[i] ? read_back[i] : current[i];
  return seen;
}

SavedFile SettingsFile() {
  return {SettingsFilePath(kSettingsFileName), PlayerSettingsFilePath(kSettingsFileName), "settings"};
}

// Reads the file again and writes this run's changes over what it holds now: what became of it,
// with the kept saves it brought in and the tables it wrote.
SaveOutcome PutSettingsInPlace(const SavedFile& target, const plat::FileLock& lock, std::vector<KeptSave>& folded,
                               SettingsTables& written) {
  if (lock.outcome() == plat::FileLock::Outcome::kGivenUp) return SaveOutcome::WaitedOut(lock.WaitedMs());
  FileFound found;
  const std::optional<SettingsTables> file = g_defaults ? TablesAsStartWouldRead(target.path, &found) : std::nullopt;
  // What could not be read whole is never replaced: it holds settings this run never saw.
  if (!MayReplace(found)) return SaveOutcome::LeftAlone(found);
  folded = ReadKeptSaves(target.path, target.player_path, kMaxSettingsLineLength);
  written = ChangesOverFile(file, folded);
  return SaveOutcome::Of(
      plat::SaveLines(target.path, SettingsFileLines(written.options, written.keys, written.unlisted_driver),
                      {.private_file = false}));
}

}  // namespace

int LoadIni() {
  // A name an earlier reading found unlisted is that file's, never a default of this one.
  g_defaults = SettingsTables{Options, KeyV, ""};
  const SavedFile target = SettingsFile();
  SettingsTables read = *g_defaults;
  const int driver_line_seen = ReadSettingsInto(target.path, read, true);
  // What a copy could not save is in force. It stays in its kept save until a save brings it in,
  // so it is no change of this run's: a kept save of this run holds only what this run changes.
  const std::vector<KeptSave> kept = ReadKeptSaves(target.path, target.player_path, kMaxSettingsLineLength);
  for (const KeptSave& save : kept) ReadKeptInto(save, read);
  ForgetOwnKeptSaves(kept);
  Options = read.options;
  KeyV = read.keys;
  g_unlisted_driver = read.unlisted_driver;
  g_seen = SettingsTables{Options, KeyV, g_unlisted_driver};
  return driver_line_seen > 0 ? 1 : 0;
}

void ChooseAudioDriver(int driver_line_seen) {
  if (driver_line_seen == 0) ChooseDriverAutomatically(Options);
  // The choice is what this run took from the file, as far as a later save is concerned.
  if (g_seen) g_seen->options[OptAudioDriver] = Options[OptAudioDriver];
}

void PickAudioDriver(int driver_line_seen) {
  ChooseAudioDriver(driver_line_seen);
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
  const SettingsTables current = CurrentTables();
  return SettingsFileLines(current.options, current.keys, current.unlisted_driver);
}

std::vector<std::string> SettingsFileLines(const std::array<int, 100>& options, const std::array<int, 101>& keys,
                                           const std::string& unlisted_driver) {
  std::vector<std::string> lines;
  lines.push_back("[Graphics]");
  if (options[OptFullscreen] == 0) lines.push_back("Fullscreen = False");
  if (options[OptFullscreen] == 1) lines.push_back("Fullscreen = True");
  if (options[OptGfxEngine] == 0) lines.push_back("GFX Engine = OpenGL");
  if (options[OptGfxEngine] == 1) lines.push_back("GFX Engine = DX9");
  if (options[OptGfxEngine] == 2) lines.push_back("GFX Engine = DX7");
  lines.push_back("Width=" + std::to_string(options[OptWidth]));
  lines.push_back("Height=" + std::to_string(options[OptHeight]));
  if (options[OptESS] == 1) {
    lines.push_back("ESS=1 ; This is a slow system, and things must run a wee bit slower for it.  Awww..");
  }
  lines.push_back("");
  lines.push_back("[Audio]");
  lines.push_back("Master = " + std::to_string(options[OptMaster]));
  lines.push_back("Sound = " + std::to_string(options[OptSound]));
  lines.push_back("Music = " + std::to_string(options[OptMusic]));
  const std::string driver = !unlisted_driver.empty()                    ? unlisted_driver
                             : DriverIndexValid(options[OptAudioDriver]) ? AuxDrivers[static_cast<size_t>(options[OptAudioDriver])]
                                                                         : "";
  lines.push_back("AudioDriver = " + driver);
  for (const std::string& name : AuxDrivers) lines.push_back("; AudioDriver = " + name);
  lines.push_back("");
  lines.push_back("[Controls]");
  for (int i = 0; i <= 99; ++i) {
    if (keys[static_cast<size_t>(i)] > 0) {
      lines.push_back("Key=" + std::to_string(i) + "," + std::to_string(keys[static_cast<size_t>(i)]));
    }
  }
  return lines;
}

int SaveIni() {
  plat::ChangeDir("..");
  const SavedFile target = SettingsFile();
  {
    // The file is read again and replaced only while no other copy can do the same in between.
    const plat::FileLock lock = LockForSave(target.path);
    const SettingsTables current = CurrentTables();
    const SettingsTables seen = g_seen.value_or(SettingsTables{});
    std::vector<KeptSave> folded;
    SettingsTables written = current;
    const SaveOutcome outcome = PutSettingsInPlace(target, lock, folded, written);
    const auto session = [&] { return ChangedLines(current, seen); };
    if (SettleSave(target, outcome, session, folded) && g_seen) {
      const SettingsTables back = TablesAsStartWouldRead(target.path).value_or(current);
      g_seen = {SeenAfterWriting(current.options, written.options, back.options),
                SeenAfterWriting(current.keys, written.keys, back.keys),
                written.unlisted_driver == current.unlisted_driver ? back.unlisted_driver : current.unlisted_driver};
    }
  }
  plat::ChangeDir(GameFolderName());
  return 0;
}

void ForgetSettingsFileSeen() {
  g_defaults.reset();
  g_seen.reset();
  g_unlisted_driver.clear();
}

}  // namespace cv
