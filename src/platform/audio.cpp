// The audio layer over OpenAL Soft: one device and context, one OpenAL buffer per sound and one
// OpenAL source per channel. Sounds and channels are kept as records behind int handles so that
// the layer can run silent (no device) and still answer every call the same way.
#include "platform/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/load_failure.h"
#include "platform/wav_file.h"
#include "platform/worker_thread.h"

namespace cv::plat {

namespace {

constexpr const char* kDefaultDriver = "OpenAL Default";
constexpr const char* kDriverPrefix = "OpenAL ";
constexpr float kMinRate = 0.01f;
constexpr float kMaxRate = 10.0f;

// What a sound's buffer was made from, kept so that a device opened again after its loss gets
// every sound back without reading a file in the middle of a frame.
struct SoundData {
  ALenum format = 0;
  int rate = 0;
  std::vector<uint8_t> samples;
};

struct Sound {
  ALuint buffer = 0;  // 0 while silent
  bool loop = false;
  std::shared_ptr<const SoundData> data;
};

struct Channel {
  // 0 while silent, or after a finished channel gave its source to another (see TakeSource).
  ALuint source = 0;
  int sound = 0;  // what was cued last; 0 when nothing is
  float volume = 1.0f;
  float pan = 0.0f;
  float rate = 1.0f;
};

struct Layer {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  std::string driver;
  bool openal_enabled = false;
  // The first use opens the default device by itself at most once, so a machine without sound
  // does not wait for a failing open at every load; later opens are tried in the background.
  bool default_tried = false;
  bool stereo_angles = false;
  // Why the last device tried did not open or start, as OpenAL put it; empty once one is open.
  std::string failure;
  // The driver the game chose, or the default one when it chose none before the first use. While
  // its device is not the open one (it did not open, or went away: a sound server that was not up
  // yet or stopped, a headset unplugged), it is tried again every few seconds in the background,
  // with the default device in its place meanwhile. Empty before any choice, and for the loopback.
  std::string chosen;
  bool chosen_was_open = false;  // so that its return is said as such
  int32_t next_try_ms = 0;
  std::map<int, Sound> sounds;
  // Freed sounds that a channel still plays: their data goes once nothing plays them.
  std::map<int, Sound> retired;
  std::map<int, Channel> channels;
};

Layer g_layer;
// Outside Layer: handle numbers survive a restart of the layer and are never given twice.
int g_next_sound = 1;
int g_next_channel = 1;

// A device opened in the background (StartAudioDriver). Defined after g_layer, so that at exit it
// is joined before the layer it writes is destroyed.
struct DeviceOpening {
  std::thread thread;
  ~DeviceOpening() {
    if (thread.joinable()) thread.join();
  }
};
DeviceOpening g_opening;

// The chosen device looked for in the background: OpenAL Soft takes tens of milliseconds to start
// a context's mixer, and a sound server that is still away may take longer to refuse, so no frame
// waits for it. The thread touches nothing but its own fields until done.
struct DeviceReopening {
  std::thread thread;
  bool under_way = false;
  std::atomic<bool> done{false};
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::string driver;  // whose device it opened
  bool gone = false;   // the chosen device, open, is no longer listed
  ~DeviceReopening() {
    if (thread.joinable()) thread.join();
  }
};
DeviceReopening g_reopening;

// Whether an OpenAL Soft configuration file gives PulseAudio's allow-moves a value, read as the
// library reads it (1.19): "[section]" lines, "#" comments, "key = value" with the value maybe
// quoted, sections and keys in any case; an empty value stands for the library's default.
bool SetsAllowMoves(const std::string& text) {
  const auto trim = [](std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
  };
  const auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  bool in_pulse = false;
  bool sets = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = trim(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos || close == 1) continue;
      const std::string_view after = trim(line.substr(close + 1));
      if (!after.empty() && after.front() != '#') continue;
      in_pulse = lower(line.substr(1, close - 1)) == "pulse";
      continue;
    }
    line = trim(line.substr(0, line.find('#')));
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    if (!in_pulse || lower(trim(line.substr(0, equals))) != "allow-moves") continue;
    std::string_view value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    sets = !value.empty();
  }
  return sets;
}

// A configuration file's text; empty when there is none, or it is no plain file (a FIFO would
// hold the game up) or too long to be one.
std::string ConfigText(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  struct stat info {};
  constexpr off_t kMaxConfigBytes = 1 << 20;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxConfigBytes) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxConfigBytes;) {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return text;
}

// The files OpenAL Soft 1.19 reads its configuration from, but for the one ALSOFT_CONF names.
std::vector<std::string> ConfigFiles() {
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  std::vector<std::string> files{"/etc/openal/alsoft.conf"};
  std::string dirs = env("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  for (size_t from = 0; from <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', from), dirs.size());
    if (colon > from) files.push_back(dirs.substr(from, colon - from) + "/alsoft.conf");
    from = colon + 1;
  }
  const std::string home = env("HOME");
  if (!home.empty()) files.push_back(home + "/.alsoftrc");
  if (const std::string config_home = env("XDG_CONFIG_HOME"); !config_home.empty()) {
    files.push_back(config_home + "/alsoft.conf");
  } else if (!home.empty()) {
    files.push_back(home + "/.config/alsoft.conf");
  }
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) files.push_back((program.parent_path() / "alsoft.conf").string());
  return files;
}

// OpenAL Soft 1.19 makes its PulseAudio streams fixed to their output unless allow-moves is on, so
// the desktop's sound settings could not move the game's. The library reads its configuration
// once, at its first call; before that the layer gives it allow-moves, unless the player's own
// configuration has its say: any of its files that sets allow-moves, or a file named by ALSOFT_CONF
// (read last, it is the player's last word, and there is no second such name to add one beside it).
// The setting goes in a file in memory, named for that first call only.
void ConfigureOpenAl() {
  const char* own = std::getenv("ALSOFT_CONF");
  if (own != nullptr && *own != '\0') return;
  const bool set_empty = own != nullptr;
  for (const std::string& file : ConfigFiles()) {
    if (SetsAllowMoves(ConfigText(file))) return;
  }
  const int fd = memfd_create("alsoft.conf", MFD_CLOEXEC);
  if (fd < 0) return;
  constexpr std::string_view kConfig = "[pulse]\nallow-moves = true\n";
  if (write(fd, kConfig.data(), kConfig.size()) == static_cast<ssize_t>(kConfig.size())) {
    setenv("ALSOFT_CONF", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
    // Not every call reads the configuration (asking for an extension does not); opening a device
    // does, and the loopback device opens no output.
    auto open_loopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (open_loopback != nullptr) {
      if (ALCdevice* device = open_loopback(nullptr); device != nullptr) alcCloseDevice(device);
    }
    if (set_empty) {
      setenv("ALSOFT_CONF", "", 1);
    } else {
      unsetenv("ALSOFT_CONF");
    }
  }
  close(fd);
}

std::once_flag g_configured;

// Every public call of the layer waits here first: until the background open has finished, the
// layer's records belong to that thread.
void AwaitDeviceOpen() {
  std::call_once(g_configured, ConfigureOpenAl);
  if (g_opening.thread.joinable()) g_opening.thread.join();
}

bool StartsWithOpenAl(const std::string& name) {
  if (name.size() < 6) return false;
  std::string head = name.substr(0, 6);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return head == "OPENAL";
}

std::vector<std::string> DeviceNames() {
  const ALCchar* list = nullptr;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE) {
    list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
  } else {
    list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
  }
  std::vector<std::string> names;
  // The list is a run of NUL-terminated names closed by an empty one.
  for (const ALCchar* p = list; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
    names.emplace_back(p);
  }
  return names;
}

void ApplyParams(const Channel& ch) {
  if (ch.source == 0) return;
  alSourcef(ch.source, AL_GAIN, ch.volume);
  alSourcef(ch.source, AL_PITCH, ch.rate);
  // On the unit circle in front of the listener: the angle pans a mono sound, and the distance
  // stays 1 (distance attenuation is off anyway).
  alSource3f(ch.source, AL_POSITION, ch.pan, 0.0f, -std::sqrt(1.0f - ch.pan * ch.pan));
  if (g_layer.stereo_angles) {
    // A stereo sound ignores its position. Its two channels stand at +-30 degrees (left
    // positive), where the front speakers are; panning moves the far channel across to the near
    // side, so at full pan both sound from one side.
    constexpr float kSpread = std::numbers::pi_v<float> / 6;
    const float p = ch.pan;
    float angles[2] = {kSpread, -kSpread};
    if (p > 0) angles[0] = kSpread * (1 - 2 * p);
    if (p < 0) angles[1] = -kSpread * (1 + 2 * p);
    alSourcefv(ch.source, AL_STEREO_ANGLES, angles);
  }
}

ALuint NewSource() {
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) return 0;
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  return source;
}

// OpenAL Soft gives a context 256 sources. Callers keep channels whose sounds have ended (the
// effect ring reuses them; the music voices take a fresh one per note and never stop the old), so
// when no new source is to be had, one is taken from a finished channel: nothing is heard from it
// and its handle stays valid; it takes a source again when it is cued next.
ALuint TakeSource() {
  if (const ALuint source = NewSource(); source != 0) return source;
  for (auto& [handle, ch] : g_layer.channels) {
    if (ch.source == 0) continue;
    ALint state = AL_INITIAL;
    alGetSourcei(ch.source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) continue;
    const ALuint source = ch.source;
    alSourcei(source, AL_BUFFER, 0);
    alSourceRewind(source);
    ch.source = 0;
    ch.sound = 0;
    return source;
  }
  return 0;
}

// Lets go of the device and its context, and of every OpenAL object made on it.
void ReleaseDevice() {
  for (auto& [handle, ch] : g_layer.channels) {
    if (ch.source != 0) {
      alSourceStop(ch.source);
      alDeleteSources(1, &ch.source);
    }
  }
  for (auto* list : {&g_layer.sounds, &g_layer.retired}) {
    for (auto& [handle, sound] : *list) {
      if (sound.buffer != 0) alDeleteBuffers(1, &sound.buffer);
    }
  }
  if (g_layer.context != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_layer.context);
  }
  if (g_layer.device != nullptr) alcCloseDevice(g_layer.device);
  g_layer.context = nullptr;
  g_layer.device = nullptr;
  g_layer.stereo_angles = false;
}

// A reopening still under way is waited for, and what it opened closed: the layer starts afresh.
void DropReopening() {
  if (g_reopening.thread.joinable()) g_reopening.thread.join();
  g_reopening.under_way = false;
  if (g_reopening.context != nullptr) alcDestroyContext(g_reopening.context);
  if (g_reopening.device != nullptr) alcCloseDevice(g_reopening.device);
  g_reopening.context = nullptr;
  g_reopening.device = nullptr;
  g_reopening.driver.clear();
  g_reopening.gone = false;
  g_reopening.done = false;
}

// A look for the chosen device may be listing OpenAL's devices: a list asked for meanwhile on this
// thread would be rebuilt under it. What the look found stays for KeepAudioDevice to take.
void AwaitLookForDevice() {
  if (g_reopening.thread.joinable()) g_reopening.thread.join();
}

void CloseDevice() {
  DropReopening();
  ReleaseDevice();
  g_layer.sounds.clear();
  g_layer.retired.clear();
  g_layer.channels.clear();
  g_layer.loopback = false;
  g_layer.driver.clear();
  g_layer.chosen.clear();
  g_layer.chosen_was_open = false;
  g_layer.failure.clear();
}

// OpenAL's word on its last error, for a device that opened but would not start: that leaves only
// this code behind, and a code is what the player can look up.
std::string AlcReason(ALCdevice* device) {
  const ALCenum error = alcGetError(device);
  if (error == ALC_NO_ERROR) return "OpenAL gives no reason";
  const ALCchar* text = alcGetString(device, error);
  return "OpenAL reports " + (text != nullptr ? std::string(text) : std::to_string(error));
}

// Makes the context current and the layer's; on failure both are released.
bool UseContext(ALCdevice* device, ALCcontext* context, std::string* why = nullptr) {
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    // A context that was made but not made current is OpenAL's error without a device.
    if (why != nullptr) *why = AlcReason(context == nullptr ? device : nullptr);
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return false;
  }
  g_layer.device = device;
  g_layer.context = context;
  g_layer.stereo_angles = alIsExtensionPresent("AL_EXT_STEREO_ANGLES") == AL_TRUE;
  // Channels pan by direction only; their distance must not change their level.
  alDistanceModel(AL_NONE);
  return true;
}

bool StartContext(ALCdevice* device, const ALCint* attributes, std::string* why = nullptr) {
  return UseContext(device, alcCreateContext(device, attributes), why);
}

// The OpenAL device a driver names; empty for the system's default.
std::string DeviceOfDriver(const std::string& driver) {
  return driver == kDefaultDriver ? "" : driver.substr(std::strlen(kDriverPrefix));
}

ALCdevice* OpenDeviceOf(const std::string& driver) {
  const std::string device = DeviceOfDriver(driver);
  return alcOpenDevice(device.empty() ? nullptr : device.c_str());
}

// Opens the driver's device and starts its context.
bool OpenAndStart(const std::string& driver) {
  alcGetError(nullptr);  // an older error must not stand for this open's
  ALCdevice* device = OpenDeviceOf(driver);
  if (device == nullptr) {
    // OpenAL's code for a device that does not open reads as something else (no card gives "Out
    // of Memory"): say what it means for the game instead.
    g_layer.failure = driver + " not opened: " +
                      (driver == kDefaultDriver
                           ? "no sound device could be opened; the game goes on without sound"
                           : "this sound device could not be opened; the default device is tried instead");
    return false;
  }
  std::string why;
  if (!StartContext(device, nullptr, &why)) {
    g_layer.failure = driver + " not started: " + why;
    return false;
  }
  g_layer.driver = driver;
  return true;
}

// Every few seconds: often enough that sound is back soon after its server, seldom enough that a
// server that stays away costs nothing a player notices.
constexpr int32_t kReopenEveryMs = 3000;

// Opens the device of a listed driver in place of whatever was open.
bool OpenDriver(const std::string& name) {
  CloseDevice();
  // When a named device fails, the default one is still tried at the first use.
  g_layer.default_tried = name == kDefaultDriver;
  g_layer.chosen = name;
  g_layer.next_try_ms = Millisecs() + kReopenEveryMs;
  g_layer.chosen_was_open = OpenAndStart(name);
  return g_layer.chosen_was_open;
}

// Opens the default device when nothing was chosen before the first use, or when the chosen one
// did not open.
void EnsureDevice() {
  if (g_layer.device != nullptr || g_layer.default_tried || g_reopening.under_way) return;
  // No sound or channel exists yet (records made while silent come only after this try), so
  // none is left without its OpenAL object.
  g_layer.default_tried = true;
  if (g_layer.chosen.empty()) {
    g_layer.chosen = kDefaultDriver;
    g_layer.next_try_ms = Millisecs() + kReopenEveryMs;
  }
  if (OpenAndStart(kDefaultDriver) && g_layer.chosen == kDefaultDriver) g_layer.chosen_was_open = true;
}

Channel* FindChannel(int channel) {
  if (channel == 0) return nullptr;
  auto it = g_layer.channels.find(channel);
  return it == g_layer.channels.end() ? nullptr : &it->second;
}

ALint SourceState(const Channel& ch) {
  ALint state = AL_INITIAL;
  if (ch.source != 0) alGetSourcei(ch.source, AL_SOURCE_STATE, &state);
  return state;
}

bool SoundPlaying(int sound) {
  for (const auto& [handle, ch] : g_layer.channels) {
    if (ch.sound != sound) continue;
    const ALint state = SourceState(ch);
    if (state == AL_PLAYING || state == AL_PAUSED) return true;
  }
  return false;
}

// OpenAL refuses to delete a buffer that a source still holds, so the channels let go first.
void DeleteSound(int sound, Sound& data) {
  for (auto& [handle, ch] : g_layer.channels) {
    if (ch.sound != sound) continue;
    if (ch.source != 0) {
      alSourceStop(ch.source);
      alSourcei(ch.source, AL_BUFFER, 0);
    }
    ch.sound = 0;
  }
  if (data.buffer != 0) alDeleteBuffers(1, &data.buffer);
}

void DeleteFinishedSounds() {
  for (auto it = g_layer.retired.begin(); it != g_layer.retired.end();) {
    if (SoundPlaying(it->first)) {
      ++it;
      continue;
    }
    DeleteSound(it->first, it->second);
    it = g_layer.retired.erase(it);
  }
}

ALenum AlFormat(const WavFile& wav) {
  if (wav.channels == 1) return wav.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return wav.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// Gives the sound a buffer of the open device, filled from its data.
bool MakeBuffer(Sound& sound) {
  alGetError();
  alGenBuffers(1, &sound.buffer);
  if (alGetError() != AL_NO_ERROR) {
    sound.buffer = 0;
    return false;
  }
  const SoundData& data = *sound.data;
  alBufferData(sound.buffer, data.format, data.samples.data(), static_cast<ALsizei>(data.samples.size()),
               data.rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &sound.buffer);
    sound.buffer = 0;
    return false;
  }
  return true;
}

bool DeviceConnected(ALCdevice* device) {
  if (alcIsExtensionPresent(device, "ALC_EXT_disconnect") != ALC_TRUE) return true;
  ALCint connected = ALC_TRUE;
  alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
  return connected != ALC_FALSE;
}

// What was made on the open device goes, and the records stay (every sound with its data, every
// channel with its volume, pan and rate) for the next device. Nothing plays on.
void ForgetDevice() {
  ReleaseDevice();
  g_layer.retired.clear();
  for (auto& [handle, ch] : g_layer.channels) {
    ch.source = 0;
    ch.sound = 0;
  }
  for (auto& [handle, sound] : g_layer.sounds) sound.buffer = 0;
  g_layer.driver.clear();
}

// The device is gone: the chosen one is looked for again in a few seconds. A chosen device that
// is not the default one is looked for at once, for until it is back the default one plays.
std::string NoteDeviceLost() {
  const std::string lost = g_layer.driver;
  ForgetDevice();
  g_layer.default_tried = true;  // from here on only the background opens a device
  g_layer.next_try_ms = Millisecs() + (g_layer.chosen == kDefaultDriver ? kReopenEveryMs : 0);
  return "\t\t" + lost +
         " lost: the sound device went away; the game goes on without sound and opens it again when it can";
}

bool Listed(const std::string& driver) {
  for (const std::string& device : DeviceNames()) {
    if (kDriverPrefix + device == driver) return true;
  }
  return false;
}

// In the background thread: the device and its context, into the look's fields.
bool OpenForLook(const std::string& driver) {
  ALCdevice* device = OpenDeviceOf(driver);
  ALCcontext* context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
  if (device != nullptr && context == nullptr) alcCloseDevice(device);
  if (context == nullptr) return false;
  g_reopening.device = device;
  g_reopening.context = context;
  g_reopening.driver = driver;
  return true;
}

bool Watching() {
  if (g_layer.loopback || g_layer.chosen.empty()) return false;
  return g_layer.driver != g_layer.chosen || g_layer.chosen != kDefaultDriver;
}

// ALSA reads its configuration once and keeps it, and the distributions' routing of its default
// device to PulseAudio is decided in that read: by a hook that routes it only when a server is
// running then. A game started before its server would open ALSA's default as it was without
// one for the whole run. Let go while no device is open, the next open reads it afresh, and finds
// the server that came since. OpenAL Soft loads ALSA itself; where it did not, nothing is read.
void ForgetAlsaConfiguration() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  if (auto forget = reinterpret_cast<int (*)()>(dlsym(alsa, "snd_config_update_free_global"))) forget();
  dlclose(alsa);
}

// While the chosen device is not open: an open of it, once OpenAL lists it (a named device is
// looked up in the list of the last listing, so the list is made afresh first), and of the default
// device in its place when no device is open. While a chosen named device is open: whether it is
// still listed, since a sound server may move the game's stream to another output when that
// device goes, rather than end it, and then nothing else says so.
void StartLookForDevice() {
  const std::string chosen = g_layer.chosen;
  const std::string open = g_layer.driver;
  g_reopening.done = false;
  g_reopening.under_way = true;
  // Without a thread to be had the look is made here, and its frame waits this once.
  StartWorker(&g_reopening.thread, [chosen, open] {
    if (open.empty()) ForgetAlsaConfiguration();
    const bool listed = chosen == kDefaultDriver || Listed(chosen);
    if (open == chosen) {
      g_reopening.gone = !listed;
    } else if (!(listed && OpenForLook(chosen)) && open.empty() && chosen != kDefaultDriver) {
      OpenForLook(kDefaultDriver);
    }
    g_reopening.done = true;
  });
}

// What the look found: a device that takes the open one's place, with every sound's buffer made
// again, or a chosen device gone. The line for the log, or "".
std::string TakeLookForDevice() {
  AwaitLookForDevice();
  g_reopening.under_way = false;
  g_reopening.done = false;
  ALCdevice* device = std::exchange(g_reopening.device, nullptr);
  ALCcontext* context = std::exchange(g_reopening.context, nullptr);
  const std::string driver = std::exchange(g_reopening.driver, "");
  const bool gone = std::exchange(g_reopening.gone, false);
  g_layer.next_try_ms = Millisecs() + kReopenEveryMs;
  if (gone) return NoteDeviceLost();
  if (device == nullptr) return "";
  ForgetDevice();
  if (!UseContext(device, context)) return "";
  for (auto& [handle, sound] : g_layer.sounds) MakeBuffer(sound);
  g_layer.driver = driver;
  g_layer.failure.clear();
  const std::string& chosen = g_layer.chosen;
  if (driver != chosen) {
    return "\t\t" + driver + " opened in place of " + chosen + ": the game plays through it until " + chosen +
           " is back";
  }
  const bool again = std::exchange(g_layer.chosen_was_open, true);
  return "\t\t" + driver + (again ? " opened again: the game has its sound back" : " opened: the game has its sound");
}

}  // namespace

std::vector<std::string> AudioDrivers() {
  AwaitDeviceOpen();
  AwaitLookForDevice();
  std::vector<std::string> drivers{kDefaultDriver};
  for (const std::string& device : DeviceNames()) {
    std::string name = kDriverPrefix + device;
    // A device that happens to be called "Default" must not make two drivers of one name.
    if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) {
      drivers.push_back(std::move(name));
    }
  }
  return drivers;
}

bool AudioDriverExists(const std::string& name) {
  AwaitDeviceOpen();
  const std::vector<std::string> drivers = AudioDrivers();
  return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

bool EnableOpenAL() {
  AwaitDeviceOpen();
  // OpenAL Soft is linked into the program, so its support is always there to enable.
  g_layer.openal_enabled = true;
  return true;
}

namespace {

enum class DriverChoice { kRefused, kAlreadyOpen, kToOpen };

DriverChoice ChooseDriver(const std::string& name) {
  // The failure that the log reports is this choice's own, not an earlier one's.
  g_layer.failure.clear();
  if (!AudioDriverExists(name)) return DriverChoice::kRefused;
  if (StartsWithOpenAl(name) && !g_layer.openal_enabled) return DriverChoice::kRefused;
  if (g_layer.device != nullptr && !g_layer.loopback && g_layer.driver == name) {
    return DriverChoice::kAlreadyOpen;
  }
  return DriverChoice::kToOpen;
}

}  // namespace

bool SetAudioDriver(const std::string& name) {
  AwaitDeviceOpen();
  const DriverChoice choice = ChooseDriver(name);
  if (choice != DriverChoice::kToOpen) return choice == DriverChoice::kAlreadyOpen;
  return OpenDriver(name);
}

void StartAudioDriver(const std::string& name) {
  AwaitDeviceOpen();
  if (ChooseDriver(name) != DriverChoice::kToOpen) return;
  // OpenAL Soft takes tens of milliseconds to set up a context's mixer; nothing else of the
  // layer's state is touched meanwhile, since every other call waits for the thread first. Without
  // a thread to be had the device is opened here, as SetAudioDriver would.
  StartWorker(&g_opening.thread, [name] { OpenDriver(name); });
}

std::string KeepAudioDevice() {
  AwaitDeviceOpen();
  if (g_reopening.under_way) return g_reopening.done ? TakeLookForDevice() : "";
  if (g_layer.device != nullptr && !g_layer.loopback && !DeviceConnected(g_layer.device)) return NoteDeviceLost();
  // Wrapping clock: the difference says whether the time has come.
  if (Watching() &&
      static_cast<int32_t>(static_cast<uint32_t>(Millisecs()) - static_cast<uint32_t>(g_layer.next_try_ms)) >= 0) {
    StartLookForDevice();
  }
  return "";
}

bool AudioDeviceLookUnderWay() {
  AwaitDeviceOpen();
  return g_reopening.under_way;
}

std::string CurrentAudioDriver() {
  AwaitDeviceOpen();
  return g_layer.driver;
}

std::string AudioDeviceFailure() {
  AwaitDeviceOpen();
  return g_layer.failure;
}

int LoadSound(const std::string& path, int flags) {
  AwaitDeviceOpen();
  WavFile wav;
  std::string why;
  if (!ReadWavFile(path, &wav, &why)) {
    SetLoadFailure(std::move(why));
    return 0;
  }
  SetLoadFailure("the sound device refused it");
  if (g_next_sound == INT_MAX) return 0;
  EnsureDevice();
  DeleteFinishedSounds();
  Sound sound;
  sound.loop = (flags & kSoundLoop) != 0;
  sound.data = std::make_shared<const SoundData>(
      SoundData{AlFormat(wav), wav.rate, std::vector<uint8_t>(wav.samples.begin(), wav.samples.end())});
  if (g_layer.device != nullptr && !MakeBuffer(sound)) return 0;
  const int handle = g_next_sound++;
  g_layer.sounds.emplace(handle, sound);
  SetLoadFailure("");
  return handle;
}

void FreeSound(int sound) {
  AwaitDeviceOpen();
  DeleteFinishedSounds();
  auto it = g_layer.sounds.find(sound);
  if (sound == 0 || it == g_layer.sounds.end()) return;
  Sound data = it->second;
  g_layer.sounds.erase(it);
  if (SoundPlaying(sound)) {
    g_layer.retired.emplace(sound, data);
    return;
  }
  DeleteSound(sound, data);
}

int AllocChannel() {
  AwaitDeviceOpen();
  if (g_next_channel == INT_MAX) return 0;
  EnsureDevice();
  Channel ch;
  if (g_layer.device != nullptr) {
    ch.source = TakeSource();
    if (ch.source == 0) return 0;
    ApplyParams(ch);
  }
  const int handle = g_next_channel++;
  g_layer.channels.emplace(handle, ch);
  return handle;
}

int CueSound(int sound, int channel) {
  AwaitDeviceOpen();
  auto sound_it = g_layer.sounds.find(sound);
  if (sound == 0 || sound_it == g_layer.sounds.end()) return 0;
  DeleteFinishedSounds();
  if (channel == 0) {
    channel = AllocChannel();
    if (channel == 0) return 0;
  }
  Channel* ch = FindChannel(channel);
  if (ch == nullptr) return 0;
  if (g_layer.device != nullptr) {
    if (ch->source == 0) {
      ch->source = TakeSource();
      if (ch->source == 0) return 0;
    }
    // Stopped, then rewound to the initial state: ready, not heard until resumed.
    alSourceStop(ch->source);
    alSourcei(ch->source, AL_BUFFER, static_cast<ALint>(sound_it->second.buffer));
    alSourcei(ch->source, AL_LOOPING, sound_it->second.loop ? AL_TRUE : AL_FALSE);
    alSourceRewind(ch->source);
    ApplyParams(*ch);
  }
  ch->sound = sound;
  return channel;
}

void ResumeChannel(int channel) {
  AwaitDeviceOpen();
  Channel* ch = FindChannel(channel);
  if (ch == nullptr || ch->source == 0 || ch->sound == 0) return;
  const ALint state = SourceState(*ch);
  if (state == AL_INITIAL || state == AL_PAUSED) alSourcePlay(ch->source);
}

void StopChannel(int channel) {
  AwaitDeviceOpen();
  Channel* ch = FindChannel(channel);
  if (ch == nullptr) return;
  if (ch->source != 0) {
    alSourceStop(ch->source);
    alDeleteSources(1, &ch->source);
  }
  g_layer.channels.erase(channel);
}

void SetChannelVolume(int channel, float volume) {
  AwaitDeviceOpen();
  Channel* ch = FindChannel(channel);
  if (ch == nullptr) return;
  ch->volume = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;  // NaN counts as 0
  ApplyParams(*ch);
}

void SetChannelPan(int channel, float pan) {
  AwaitDeviceOpen();
  Channel* ch = FindChannel(channel);
  if (ch == nullptr) return;
  ch->pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
  ApplyParams(*ch);
}

void SetChannelRate(int channel, float rate) {
  AwaitDeviceOpen();
  Channel* ch = FindChannel(channel);
  if (ch == nullptr) return;
  ch->rate = std::isnan(rate) ? 1.0f : std::clamp(rate, kMinRate, kMaxRate);
  ApplyParams(*ch);
}

float ChannelVolume(int channel) {
  AwaitDeviceOpen();
  const Channel* ch = FindChannel(channel);
  return ch != nullptr ? ch->volume : 0.0f;
}

float ChannelPan(int channel) {
  AwaitDeviceOpen();
  const Channel* ch = FindChannel(channel);
  return ch != nullptr ? ch->pan : 0.0f;
}

float ChannelRate(int channel) {
  AwaitDeviceOpen();
  const Channel* ch = FindChannel(channel);
  return ch != nullptr ? ch->rate : 0.0f;
}

bool ChannelPlaying(int channel) {
  AwaitDeviceOpen();
  const Channel* ch = FindChannel(channel);
  if (ch == nullptr || ch->source == 0 || ch->sound == 0) return false;
  const ALint state = SourceState(*ch);
  return state == AL_PLAYING || state == AL_PAUSED;
}

int LiveAudioSources() {
  AwaitDeviceOpen();
  int count = 0;
  for (const auto& [handle, ch] : g_layer.channels) count += ch.source != 0 ? 1 : 0;
  return count;
}

int HeldChannels() {
  AwaitDeviceOpen();
  return static_cast<int>(g_layer.channels.size());
}

int HeldSounds() {
  AwaitDeviceOpen();
  return static_cast<int>(g_layer.sounds.size() + g_layer.retired.size());
}

void ShutdownAudio() {
  AwaitDeviceOpen();
  CloseDevice();
  g_layer = Layer{};
}

bool OpenAudioLoopback(int frequency) {
  AwaitDeviceOpen();
  CloseDevice();
  g_layer.default_tried = true;
  if (frequency <= 0 || alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    return false;
  }
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
      alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  if (open == nullptr || supported == nullptr) return false;
  ALCdevice* device = open(nullptr);
  if (device == nullptr) return false;
  if (supported(device, frequency, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    alcCloseDevice(device);
    return false;
  }
  // Plain stereo panning: a head-related filter would make left and right levels hard to check.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT, ALC_FREQUENCY, frequency, ALC_HRTF_SOFT, ALC_FALSE,
                               0};
  if (!StartContext(device, attributes)) return false;
  g_layer.loopback = true;
  return true;
}

bool RenderAudioLoopback(float* samples, int frames) {
  AwaitDeviceOpen();
  if (!g_layer.loopback || samples == nullptr || frames <= 0) return false;
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (render == nullptr) return false;
  render(g_layer.device, samples, frames);
  return true;
}

}  // namespace cv::plat
