// The audio layer on OpenAL Soft: named drivers, WAV sounds, and channels with volume, pan and rate.
// Sounds and channels are int handles; 0 is none and plays nothing. With no device the layer
// runs silent: every call still answers, nothing is heard.
//
// Handles count up from 1, separately for sounds and channels, and a number is never handed out
// twice in a run (not even after ShutdownAudio). A call with 0 or a handle that is unknown (never
// given, freed, or stopped) does nothing and answers 0 / false.
//
// Running silent: when no device opens, LoadSound still reads and checks its file and hands out a
// handle, and channels are still allocated and cued, so callers see the same handles as with a
// device; ChannelPlaying is then always false, since nothing sounds.
//
// Before its first OpenAL call the layer gives OpenAL Soft allow-moves, so that the desktop can
// move the game's PulseAudio stream to another output, unless the player's own OpenAL Soft
// configuration gives it a value or ALSOFT_CONF names a file of the player's.
#pragma once

#include <string>
#include <vector>

namespace cv::plat {

// The drivers' names in the layer's order: "OpenAL Default" (the system's default device), then
// "OpenAL " + the name of every device that OpenAL lists.
std::vector<std::string> AudioDrivers();
bool AudioDriverExists(const std::string& name);
// Makes the OpenAL support ready; false when it cannot be enabled. Every driver of this layer is
// an OpenAL one, so SetAudioDriver refuses them all until this has been called.
bool EnableOpenAL();
// Chooses the current driver by name and opens its device; false when there is no such driver,
// OpenAL is not enabled, or the device does not open (the layer then runs silent, or opens the
// default device at the first sound, as when no driver was set). Choosing another driver than the
// open one starts the layer afresh: every sound and channel of the old device is released.
// Without any choice, the default device is opened at the first LoadSound or AllocChannel.
bool SetAudioDriver(const std::string& name);
// The same choice, with the device opened on a background thread, so that start-up can go on
// meanwhile; the next call of this layer waits for the open to finish.
void StartAudioDriver(const std::string& name);
// The name of the driver whose device is open; empty while none is (silent, or not started).
std::string CurrentAudioDriver();
// Why the device last tried did not open or start, for the log: for example "OpenAL Default not
// opened: no sound device could be opened; the game goes on without sound", or OpenAL's reason
// for a device that opened but would not start. Empty once a device is open; each SetAudioDriver
// or StartAudioDriver empties it first, so it is never an older choice's.
std::string AudioDeviceFailure();

// Called once a frame: notices that the open device was lost (its sound server stopped, its
// headset unplugged) and then opens the same driver again every few seconds, in the background,
// until it opens. Meanwhile the layer runs silent; every handle stays valid, and once the device
// is back every sound is on it again and every channel keeps its volume, pan and rate (nothing
// that played before the loss plays on). Returns a line for the log when a device was lost,
// opened or came back, else "": each is said once.
//
// The same goes for a driver whose device did not open at all (a sound server that was not up yet
// when the game started): it is tried again in the same way. And while the chosen driver is not
// the default one, its loss (or its leaving OpenAL's list of devices, as when the server moved the
// game's stream elsewhere) makes the default device play in its place until the chosen device is
// listed and opens again, which then takes over.
std::string KeepAudioDevice();
// For tests: whether a look for the chosen device runs in the background, or has ended and waits
// for the next KeepAudioDevice to take what it found.
bool AudioDeviceLookUnderWay();

inline constexpr int kSoundLoop = 1;
// Loads a WAV file (mono or stereo, any rate; integer PCM of 8, 16, 24 or 32 bits or 32-bit float,
// plain or extensible; see wav_file.h). 0 when the file is missing, malformed, of another format
// or holds no samples, or the device cannot hold it; LastLoadFailure then says which.
int LoadSound(const std::string& path, int flags);
// Frees the sound: its handle is unknown from then on. A channel that plays it goes on to the
// sound's end (or until it is stopped or cued again), and the data is released after that.
void FreeSound(int sound);

// A new channel with volume 1, pan 0 and rate 1; 0 when the device has no voice left to give.
int AllocChannel();
// Makes the sound ready on a channel, paused; allocates a channel when channel is 0. Whatever the
// channel held is cut. The channel keeps its volume, pan and rate.
// Returns the channel, 0 when there is none (unknown sound or channel, or no voice to be had).
int CueSound(int sound, int channel = 0);
// Starts the cued sound (or continues a paused one). A channel whose sound has finished, or that
// was never cued, stays quiet: cue it again to replay.
void ResumeChannel(int channel);
// Ends the channel's sound and releases the channel: its handle is unknown from then on.
void StopChannel(int channel);
// Gains are clamped to 0..1 here; callers may pass any product of their settings.
void SetChannelVolume(int channel, float volume);
void SetChannelPan(int channel, float pan);    // -1 full left, +1 full right; clamped
void SetChannelRate(int channel, float rate);  // speed factor, 1 as recorded; clamped to 0.01..10
// True from ResumeChannel until the sound ends (never, for a looped sound) or the channel is
// stopped or cued again. A cued sound that was not resumed yet is not playing, nor is a finished
// one. Always false while the layer runs silent.
bool ChannelPlaying(int channel);
// A channel's settings as clamped (0 for an unknown channel).
float ChannelVolume(int channel);
float ChannelPan(int channel);
float ChannelRate(int channel);

// What the layer holds, for checks that nothing piles up: OpenAL sources (one per channel that
// has one), sounds whose data is kept (loaded, or freed while still playing), and channels not yet
// stopped, with a source or without one (OpenAL's 256 sources pass from finished channels to new
// ones, so only the channels show a caller that drops handles it never stops).
int LiveAudioSources();
int HeldSounds();
int HeldChannels();

// Releases every sound and channel and closes the device; the layer is as at start-up again
// (OpenAL not enabled, no driver chosen), except that handle numbers go on counting.
void ShutdownAudio();

// For tests: replaces the device with OpenAL Soft's loopback device, which mixes (in stereo, as
// 32-bit floats, at the given rate) only when asked, so what is heard can be checked exactly.
// Starts the layer afresh as SetAudioDriver does. False when the loopback device is not available.
bool OpenAudioLoopback(int frequency);
// Mixes the next frames into samples (2 floats a frame, left then right). False, and samples left
// as they are, unless the loopback device is the open one.
bool RenderAudioLoopback(float* samples, int frames);

}  // namespace cv::plat
