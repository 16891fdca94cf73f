// make_sounds: synthesises the game's sound files (16-bit mono 44100 Hz WAV) at build time, so the
// repository carries no recorded audio. Every sound is built from enveloped tones with a few
// harmonics, filtered noise and pitch glides; there is no randomness beyond a fixed-seed noise
// source, so a run always writes the same bytes.
//
// Usage: make_sounds <common_dir> <game_dir>
//   <common_dir>/badgeget.wav                 the first-start jingle and badge-award chime
//   <game_dir>/002.wav 003.wav 004.wav 005.wav 098.wav 099.wav   the numbered effects
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "platform/wav_file.h"
#include "synth_noise.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2 * std::numbers::pi;

using Samples = std::vector<double>;

struct Partial {
  double ratio;  // of the fundamental
  double level;
};

// A tone placed into out: a pitch glide from f0 to f1 (exponential, over glide seconds), a smooth
// attack, then an exponential decay; higher partials die away sooner, as in struck things.
struct Tone {
  double start = 0;
  double length = 0.2;
  double f0 = 440;
  double f1 = 440;
  double glide = 0;
  double attack = 0.004;
  double decay = 0.1;  // time constant, seconds
  double level = 1;
  double vibrato_hz = 0;
  double vibrato_depth = 0;  // fraction of the frequency
  std::vector<Partial> partials{{1, 1}};
};

void AddTone(Samples& out, const Tone& tone) {
  const size_t first = static_cast<size_t>(tone.start * kRate);
  const size_t count = static_cast<size_t>(tone.length * kRate);
  // Each tone fades out over its last 8 ms, so it never ends on a step.
  const double release = std::min(0.008, tone.length / 4);
  std::vector<double> phase(tone.partials.size(), 0.0);
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double f = tone.f1;
    if (tone.glide > 0 && t < tone.glide) f = tone.f0 * std::pow(tone.f1 / tone.f0, t / tone.glide);
    if (tone.vibrato_hz > 0) f *= 1 + tone.vibrato_depth * std::sin(kTwoPi * tone.vibrato_hz * t);
    double gain = 1;
    if (t < tone.attack) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * t / tone.attack);
    const double end = tone.length - t;
    if (end < release) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * end / release);
    const double since = std::max(0.0, t - tone.attack);
    double sum = 0;
    for (size_t k = 0; k < tone.partials.size(); ++k) {
      const Partial& p = tone.partials[k];
      const double partial_f = f * p.ratio;
      phase[k] += kTwoPi * partial_f / kRate;
      if (partial_f >= kRate * 0.45) continue;  // nothing above what the file can hold
      sum += p.level * std::sin(phase[k]) * std::exp(-since * std::sqrt(p.ratio) / tone.decay);
    }
    out[first + i] += tone.level * gain * sum;
  }
}


// A state-variable filter (trapezoidal form: stable at any cutoff the sweeps use).
class BandPass {
 public:
  double Run(double in, double cutoff, double q) {
    const double g = std::tan(std::numbers::pi * std::min(cutoff, kRate * 0.45) / kRate);
    const double k = 1 / q;
    const double a1 = 1 / (1 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return v1;
  }

 private:
  double ic1_ = 0, ic2_ = 0;
};

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

// Makes a sound ready for the file: no DC, a gentle fade at both ends (the first and last
// samples are exactly 0, so nothing clicks), and the peak scaled to the given level.
std::vector<int16_t> Finish(Samples s, double peak_level) {
  double x1 = 0, y1 = 0;
  for (double& v : s) {  // one-pole DC blocker at about 10 Hz
    const double y = v - x1 + 0.9986 * y1;
    x1 = v;
    y1 = y;
    v = y;
  }
  const size_t fade_in = kRate * 2 / 1000;
  const size_t fade_out = kRate * 20 / 1000;
  for (size_t i = 0; i < s.size(); ++i) {
    double gain = 1;
    if (i < fade_in) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * i / fade_in);
    const size_t left = s.size() - 1 - i;
    if (left < fade_out) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / fade_out);
    s[i] *= gain;
  }
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  const double scale = peak > 0 ? peak_level / peak : 0;
  std::vector<int16_t> pcm(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(s[i] * scale, -1.0, 1.0) * 32767));
  }
  return pcm;
}

// The badge chime: four bell-like notes of a major chord rising quickly, the last left ringing.
Samples BadgeGet() {
  Samples s = Silence(0.6);
  const std::vector<Partial> bell{{1, 1}, {2, 0.35}, {3, 0.12}, {4.2, 0.08}};
  const double notes[] = {987.77, 1318.51, 1661.22, 1975.53};  // B5 E6 G#6 B6
  for (int i = 0; i < 4; ++i) {
    Tone t;
    t.start = 0.06 * i;
    t.length = 0.6 - t.start;
    t.f0 = t.f1 = notes[i];
    t.attack = 0.003;
    t.decay = i == 3 ? 0.22 : 0.14;
    t.level = i == 3 ? 0.9 : 0.7;
    t.partials = bell;
    AddTone(s, t);
  }
  return s;
}

// Item collected: one short blip that flicks upwards.
Samples ItemBlip() {
  Samples s = Silence(0.13);
  Tone t;
  t.length = 0.13;
  t.f0 = 1046.5;  // C6 up to G6
  t.f1 = 1568.0;
  t.glide = 0.035;
  t.attack = 0.003;
  t.decay = 0.04;
  t.partials = {{1, 1}, {2, 0.25}, {3, 0.1}};
  AddTone(s, t);
  return s;
}

// Bonus item: two quicker blips, a fourth and a third higher than the plain one.
Samples BonusBlip() {
  Samples s = Silence(0.22);
  const double from[] = {1568.0, 2093.0};  // G6 -> C7, C7 -> E7
  const double to[] = {2093.0, 2637.0};
  for (int i = 0; i < 2; ++i) {
    Tone t;
    t.start = 0.085 * i;
    t.length = 0.12;
    t.f0 = from[i];
    t.f1 = to[i];
    t.glide = 0.025;
    t.attack = 0.002;
    t.decay = 0.032;
    t.partials = {{1, 1}, {2, 0.2}, {3, 0.08}};
    AddTone(s, t);
  }
  return s;
}

// Crash: a falling low thud under a burst of noise that darkens as it dies, slightly saturated.
Samples Crash() {
  Samples s = Silence(0.55);
  Tone thud;
  thud.length = 0.55;
  thud.f0 = 180;
  thud.f1 = 42;
  thud.glide = 0.35;
  thud.attack = 0.002;
  thud.decay = 0.14;
  thud.partials = {{1, 1}, {2, 0.3}, {3, 0.1}};
  AddTone(s, thud);

  cv::tools::Noise noise;
  double low = 0, lower = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double cutoff = 200 + 3800 * std::exp(-t / 0.1);
    const double a = 1 - std::exp(-kTwoPi * cutoff / kRate);
    low += a * (noise.Next() - low);
    lower += a * (low - lower);  // two poles: a softer, rumbling burst
    const double attack = std::min(1.0, t / 0.001);
    const double env = attack * (std::exp(-t / 0.07) + 0.3 * std::exp(-t / 0.22));
    s[i] += 1.6 * env * lower;
  }
  for (double& v : s) v = std::tanh(1.5 * v) / std::tanh(1.5);
  return s;
}

// Next level: a rising arpeggio up a major chord and its octave, the top note held with vibrato.
Samples NextLevel() {
  Samples s = Silence(0.75);
  const double notes[] = {523.25, 659.25, 783.99, 1046.5, 1318.51};  // C5 E5 G5 C6 E6
  const std::vector<Partial> reed{{1, 1}, {2, 0.15}, {3, 0.3}, {5, 0.12}, {7, 0.05}};
  for (int i = 0; i < 5; ++i) {
    Tone t;
    t.start = 0.075 * i;
    t.f0 = t.f1 = notes[i];
    t.attack = 0.004;
    t.partials = reed;
    if (i == 4) {
      t.length = 0.75 - t.start;
      t.decay = 0.28;
      t.vibrato_hz = 5.5;
      t.vibrato_depth = 0.004;
    } else {
      t.length = 0.22;
      t.decay = 0.1;
      t.level = 0.8;
    }
    AddTone(s, t);
  }
  return s;
}

// Game start: a short low punch, then a whoosh of noise and tone sweeping up to a bright peak.
Samples GameStart() {
  Samples s = Silence(0.5);
  Tone punch;
  punch.length = 0.16;
  punch.f0 = 150;
  punch.f1 = 55;
  punch.glide = 0.08;
  punch.attack = 0.002;
  punch.decay = 0.05;
  punch.level = 2.0;
  punch.partials = {{1, 1}, {2, 0.25}};
  AddTone(s, punch);

  constexpr double kRise = 0.36;
  cv::tools::Noise noise;
  BandPass filter;
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double sweep = std::min(t, kRise) / kRise;
    double env = std::pow(std::sin(std::numbers::pi / 2 * sweep), 2);
    if (t > kRise) env = std::exp(-(t - kRise) / 0.035);
    const double centre = 350 * std::pow(6000.0 / 350, sweep);
    const double hiss = filter.Run(noise.Next(), centre, 2.5);
    const double f = 110 * std::pow(8.0, sweep);  // A2 up three octaves
    phase += kTwoPi * f / kRate;
    const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
    s[i] += env * (1.4 * hiss + 0.45 * tone);
  }
  return s;
}

// The online blip (field focus, table refresh): one soft, round tone, nearly pure so that played
// at half speed it is still a clean blip an octave down, with an attack long enough not to tick
// at that speed either.
Samples OnlineBlip() {
  Samples s = Silence(0.09);
  Tone t;
  t.length = 0.09;
  t.f0 = 1174.66;  // D6 up to E6
  t.f1 = 1318.51;
  t.glide = 0.012;
  t.attack = 0.006;
  t.decay = 0.03;
  t.partials = {{1, 1}, {2, 0.08}};
  AddTone(s, t);
  return s;
}

bool Write(const std::string& folder, const char* name, const Samples& s, double peak) {
  const std::vector<int16_t> pcm = Finish(s, peak);
  cv::plat::WavSound wav;
  wav.channels = 1;
  wav.bits = 16;
  wav.rate = kRate;
  wav.samples.resize(pcm.size() * 2);
  std::memcpy(wav.samples.data(), pcm.data(), wav.samples.size());
  const std::string path = folder + "/" + name;
  if (!cv::plat::WriteWavFile(path, wav)) {
    std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sounds <common_dir> <game_dir>\n");
    return 2;
  }
  const std::string common = argv[1];
  const std::string game = argv[2];
  // The quieter levels are the frequent sounds; the crash and the start may stand out.
  bool ok = Write(common, "badgeget.wav", BadgeGet(), 0.8);
  ok = Write(game, "002.wav", ItemBlip(), 0.7) && ok;
  ok = Write(game, "003.wav", BonusBlip(), 0.75) && ok;
  ok = Write(game, "004.wav", Crash(), 0.89) && ok;
  ok = Write(game, "005.wav", NextLevel(), 0.8) && ok;
  ok = Write(game, "098.wav", GameStart(), 0.85) && ok;
  ok = Write(game, "099.wav", OnlineBlip(), 0.6) && ok;
  return ok ? 0 : 1;
}
