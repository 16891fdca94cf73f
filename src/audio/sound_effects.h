// Numbered sound effects on the sound-effect ring of channels, and the channel table.
#pragma once

#include <array>

namespace cv {

// Channel slots: 0 to 4 the music voices, 20 to 255 the sound-effect ring, 256 the first-start jingle.
inline constexpr int kRingFirst = 20;
inline constexpr int kRingLast = 255;
inline constexpr int kJingleChannel = 256;

extern std::array<int, 260> Channel;
// Sound handles of the numbered effects 1 to 200.
extern std::array<int, 201> sfx;
// The last used slot of the ring; the next effect takes LChan + 1, after 255 comes 20.
extern int LChan;

// The channel of PlayMusic, 0 when none.
extern int MusicChannel;

// The channel volume of a volume setting under the master volume: their product / 100 / 100. The
// product is taken in 64 bits, since the settings file can bring in any volume.
float VolumeShare(int volume, int master);

// The next ring slot, made ready for a new sound: a channel still playing there is stopped, and an
// empty slot gets a new channel (it stays 0 when the audio layer has none to give).
int NextRingSlot();
// Plays numbered effect id on the next ring slot at the player's effect volume.
int PlaySFX(int id, float rate = 1.0f, float volume = 1.0f, float pan = 0.0f);
// Plays one sound on the music channel, stopping what played there.
int PlayMusic(int sound);

}  // namespace cv
