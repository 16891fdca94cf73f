// make_music: synthesises the music generator's instrument samples (16-bit mono 44100 Hz WAV) at
// build time, so the repository carries no recorded audio. Four drum kits of eight pieces each,
// and four bass, four lead and four accompaniment voices. Tonal samples are pitched on C (bass C3,
// lead and accompaniment C4), since the song's note keys are ratios to the recorded pitch. Every
// sample starts with a short raised-cosine attack and ends in a fade, so no step is ever heard; the
// noise comes from a generator seeded per file, so a run always writes the same bytes.
//
// Usage: make_music <music_dir>
//   d1-1.wav .. d4-8.wav                 drum kits 1 to 4: kick, snare, closed hat, open hat,
//                                        clap, low tom, high tom, rim
//   bass01.wav .. bass04.wav, lead01.wav .. lead04.wav, accompany01.wav .. accompany04.wav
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
constexpr double kNyquistGuard = kRate * 0.45;
// Five voices at full music volume sound together: every sample keeps this much headroom, so the
// mix stays below full scale with all of them peaking at once.
constexpr double kHeadroom = 0.55;

using Samples = std::vector<double>;


// One-pole filters: enough to colour noise into thuds, snares and hiss.
class OnePole {
 public:
  explicit OnePole(double cutoff_hz) : a_(std::exp(-kTwoPi * cutoff_hz / kRate)) {}
  double Low(double x) { return y_ = (1 - a_) * x + a_ * y_; }
  double High(double x) { return x - Low(x); }

 private:
  double a_;
  double y_ = 0;
};

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kRate), 0.0); }

double Seconds(size_t i) { return static_cast<double>(i) / kRate; }

// Raised-cosine attack and fade-out over the sample's ends, then the peak scaled to level.
void Finish(Samples& s, double attack, double fade, double level) {
  const size_t n = s.size();
  const size_t a = std::max<size_t>(1, static_cast<size_t>(attack * kRate));
  const size_t f = std::max<size_t>(1, static_cast<size_t>(fade * kRate));
  for (size_t i = 0; i < n; ++i) {
    double gain = 1;
    if (i < a) gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / a);
    if (n - i <= f) {
      gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n - i - 1) / f);
    }
    s[i] *= gain;
  }
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  if (peak > 0) {
    for (double& v : s) v *= kHeadroom * level / peak;
  }
}

// A drum hit: a sine body with a pitch drop, plus filtered noise, each with its own decay.
struct Hit {
  double length = 0.4;
  double f_start = 120, f_end = 50, drop = 0.04;  // the body's pitch glide (time constant)
  double body = 1, body_decay = 0.15;
  double noise = 0, noise_decay = 0.05;
  double noise_low = 8000, noise_high = 0;  // band of the noise: low-pass, then high-pass cutoffs
  double click = 0;                          // a short bright transient
  int bursts = 1;                            // claps are several quick noise bursts
  double level = 0.9;
};

Samples MakeHit(const Hit& h, uint32_t seed) {
  Samples s = Silence(h.length);
  cv::tools::Noise noise(seed * 2654435761u + 12345u);
  OnePole low(h.noise_low), high(h.noise_high > 0 ? h.noise_high : 1);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Seconds(i);
    const double f = h.f_end + (h.f_start - h.f_end) * std::exp(-t / h.drop);
    phase += kTwoPi * f / kRate;
    double v = h.body * std::sin(phase) * std::exp(-t / h.body_decay);
    double n = low.Low(noise.Next());
    if (h.noise_high > 0) n = high.High(n);
    double env = std::exp(-t / h.noise_decay);
    if (h.bursts > 1) {
      // Bursts 11 ms apart, the last one ringing out.
      const double gap = 0.011;
      const int k = static_cast<int>(t / gap);
      const double since = t - k * gap;
      env = std::exp(-since / (k < h.bursts - 1 ? 0.004 : h.noise_decay));
    }
    v += h.noise * n * env;
    v += h.click * std::exp(-t / 0.0015) * std::sin(kTwoPi * 3000 * t);
    s[i] = std::tanh(1.3 * v);  // a touch of saturation glues body and noise
  }
  Finish(s, 0.0008, std::min(0.02, h.length / 4), h.level);
  return s;
}

// The eight pieces of a kit; the kits differ in weight, pitch and length.
Hit KitPiece(int kit, int piece) {
  const double pitch = kit == 1 ? 1.0 : kit == 2 ? 0.85 : kit == 3 ? 0.7 : 1.2;
  const double room = kit == 1 ? 1.0 : kit == 2 ? 1.4 : kit == 3 ? 1.8 : 0.6;
  Hit h;
  switch (piece) {
    case 1:  // kick
      h = {.length = 0.45 * room, .f_start = 150 * pitch, .f_end = 48 * pitch, .drop = 0.03,
           .body = 1, .body_decay = 0.12 * room, .noise = 0.15, .noise_decay = 0.01,
           .noise_low = 3000, .click = kit == 4 ? 0.4 : 0.2, .level = 0.95};
      break;
    case 2:  // snare
      h = {.length = 0.35 * room, .f_start = 260 * pitch, .f_end = 180 * pitch, .drop = 0.02,
           .body = 0.6, .body_decay = 0.05, .noise = 1, .noise_decay = 0.06 * room,
           .noise_low = 9000, .noise_high = 600, .level = 0.8};
      break;
    case 3:  // closed hat
      h = {.length = 0.09 * room, .body = 0, .noise = 1, .noise_decay = 0.018 * room,
           .noise_low = 16000, .noise_high = 7000, .level = 0.45};
      break;
    case 4:  // open hat
      h = {.length = 0.5 * room, .body = 0, .noise = 1, .noise_decay = 0.16 * room,
           .noise_low = 15000, .noise_high = 6000, .level = 0.4};
      break;
    case 5:  // clap
      h = {.length = 0.3 * room, .body = 0, .noise = 1, .noise_decay = 0.05 * room,
           .noise_low = 5000, .noise_high = 900, .bursts = 4, .level = 0.7};
      break;
    case 6:  // low tom
      h = {.length = 0.5 * room, .f_start = 160 * pitch, .f_end = 95 * pitch, .drop = 0.08,
           .body = 1, .body_decay = 0.16 * room, .noise = 0.2, .noise_decay = 0.02,
           .noise_low = 4000, .level = 0.8};
      break;
    case 7:  // high tom
      h = {.length = 0.4 * room, .f_start = 260 * pitch, .f_end = 160 * pitch, .drop = 0.07,
           .body = 1, .body_decay = 0.12 * room, .noise = 0.2, .noise_decay = 0.02,
           .noise_low = 5000, .level = 0.75};
      break;
    default:  // rim
      h = {.length = 0.12, .f_start = 900 * pitch, .f_end = 800 * pitch, .drop = 0.01,
           .body = 0.8, .body_decay = 0.02, .noise = 0.5, .noise_decay = 0.008,
           .noise_low = 9000, .noise_high = 2000, .click = 0.3, .level = 0.6};
      break;
  }
  return h;
}

// A pitched voice built from partials, each with its own level and decay, an optional detuned
// copy (chorus), vibrato and a breath of noise.
struct Partial {
  double ratio, level, decay;  // decay: time constant in seconds (0 = sustained)
};

struct Voice {
  double length = 1.2;
  double freq = 261.63;
  double attack = 0.005;
  std::vector<Partial> partials;
  double detune = 0;  // cents of the second copy; 0 = none
  double vibrato_hz = 0, vibrato_depth = 0;
  double breath = 0;  // noise level, low-passed
  double amp_decay = 0;  // overall decay time constant (0 = none)
  double level = 0.8;
};

Samples MakeVoice(const Voice& v, uint32_t seed) {
  Samples s = Silence(v.length);
  cv::tools::Noise noise(seed * 2654435761u + 12345u);
  OnePole breath_filter(v.freq * 4);
  const int copies = v.detune != 0 ? 2 : 1;
  std::vector<double> phase(v.partials.size() * copies, 0.0);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = Seconds(i);
    const double vib = 1 + v.vibrato_depth * std::sin(kTwoPi * v.vibrato_hz * t) *
                               std::min(1.0, t / 0.25);  // vibrato grows in, as a player does
    double sum = 0;
    for (int c = 0; c < copies; ++c) {
      const double f0 = v.freq * vib * (c == 0 ? 1.0 : std::pow(2.0, v.detune / 1200));
      for (size_t k = 0; k < v.partials.size(); ++k) {
        const Partial& p = v.partials[k];
        const double f = f0 * p.ratio;
        double& ph = phase[k * copies + static_cast<size_t>(c)];
        ph += kTwoPi * f / kRate;
        // Up to ten times the recorded pitch is played back: keep partials that stay clean.
        if (f * 3 >= kNyquistGuard) continue;
        const double env = p.decay > 0 ? std::exp(-t / p.decay) : 1.0;
        sum += p.level * env * std::sin(ph);
      }
    }
    sum /= copies;
    if (v.breath > 0) sum += v.breath * breath_filter.Low(noise.Next()) * std::exp(-t / 0.08);
    if (v.amp_decay > 0) sum *= std::exp(-t / v.amp_decay);
    s[i] = sum;
  }
  Finish(s, v.attack, 0.06, v.level);
  return s;
}

// Sawtooth-like and square-like partial sets, rolled off so that bright voices stay smooth.
std::vector<Partial> Saw(int count, double roll, double decay) {
  std::vector<Partial> p;
  for (int k = 1; k <= count; ++k) {
    p.push_back({double(k), std::pow(roll, k - 1) / k, decay / std::sqrt(k)});
  }
  return p;
}

std::vector<Partial> Square(int count, double decay) {
  std::vector<Partial> p;
  for (int k = 1; k <= count; k += 2) p.push_back({double(k), 1.0 / k, decay / std::sqrt(k)});
  return p;
}

constexpr double kC3 = 130.81;
constexpr double kC4 = 261.63;

Voice Bass(int n) {
  switch (n) {
    case 1:  // round sine bass with a sub octave
      return {.length = 1.2, .freq = kC3, .attack = 0.004,
              .partials = {{1, 1, 0.6}, {0.5, 0.5, 0.8}, {2, 0.25, 0.15}, {3, 0.08, 0.08}},
              .level = 0.85};
    case 2:  // plucked saw bass
      return {.length = 1.2, .freq = kC3, .attack = 0.003, .partials = Saw(10, 0.8, 0.3),
              .amp_decay = 0.7, .level = 0.8};
    case 3:  // hollow square bass
      return {.length = 1.2, .freq = kC3, .attack = 0.005, .partials = Square(9, 0.4),
              .amp_decay = 0.9, .level = 0.75};
    default:  // thumb bass with a knock
      return {.length = 1.0, .freq = kC3, .attack = 0.002,
              .partials = {{1, 1, 0.45}, {2, 0.6, 0.08}, {3, 0.3, 0.05}, {4.2, 0.2, 0.02}},
              .breath = 0.2, .level = 0.85};
  }
}

Voice Lead(int n) {
  switch (n) {
    case 1:  // soft square lead with vibrato
      return {.length = 1.3, .freq = kC4, .attack = 0.01, .partials = Square(7, 0.9),
              .vibrato_hz = 5.5, .vibrato_depth = 0.006, .level = 0.7};
    case 2:  // bright saw lead, chorused
      return {.length = 1.3, .freq = kC4, .attack = 0.008, .partials = Saw(8, 0.75, 0.8),
              .detune = 7, .vibrato_hz = 5, .vibrato_depth = 0.004, .level = 0.7};
    case 3:  // bell
      return {.length = 1.5, .freq = kC4, .attack = 0.002,
              .partials = {{1, 1, 0.8}, {2.01, 0.5, 0.4}, {3.0, 0.25, 0.25}, {4.2, 0.3, 0.15},
                           {5.4, 0.15, 0.1}},
              .level = 0.7};
    default:  // flute: near-sine with breath
      return {.length = 1.3, .freq = kC4, .attack = 0.03,
              .partials = {{1, 1, 0}, {2, 0.2, 0}, {3, 0.06, 0}}, .vibrato_hz = 4.8,
              .vibrato_depth = 0.005, .breath = 0.15, .amp_decay = 0.9, .level = 0.65};
  }
}

Voice Accompany(int n) {
  switch (n) {
    case 1:  // electric piano
      return {.length = 1.4, .freq = kC4, .attack = 0.003,
              .partials = {{1, 1, 0.9}, {2, 0.35, 0.3}, {3, 0.15, 0.15}, {7, 0.06, 0.03}},
              .level = 0.7};
    case 2:  // organ
      return {.length = 1.3, .freq = kC4, .attack = 0.012,
              .partials = {{0.5, 0.5, 0}, {1, 1, 0}, {2, 0.6, 0}, {3, 0.3, 0}, {4, 0.2, 0}},
              .amp_decay = 1.2, .level = 0.6};
    case 3:  // string pad, two detuned copies
      return {.length = 1.5, .freq = kC4, .attack = 0.06, .partials = Saw(7, 0.7, 0),
              .detune = 9, .vibrato_hz = 5.2, .vibrato_depth = 0.003, .amp_decay = 1.4,
              .level = 0.6};
    default:  // plucked guitar-like chord tone
      return {.length = 1.2, .freq = kC4, .attack = 0.002, .partials = Saw(9, 0.85, 0.35),
              .amp_decay = 0.6, .level = 0.7};
  }
}

bool Write(const std::string& path, const Samples& s) {
  cv::plat::WavSound wav;
  wav.channels = 1;
  wav.bits = 16;
  wav.rate = kRate;
  wav.samples.resize(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const double clamped = std::clamp(s[i], -1.0, 1.0);
    const int16_t v = static_cast<int16_t>(std::lround(clamped * 32767));
    std::memcpy(&wav.samples[i * 2], &v, 2);
  }
  if (!cv::plat::WriteWavFile(path, wav)) {
    std::fprintf(stderr, "make_music: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_music <music_dir>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;
  for (int kit = 1; kit <= 4; ++kit) {
    for (int piece = 1; piece <= 8; ++piece) {
      const std::string name = "d" + std::to_string(kit) + "-" + std::to_string(piece) + ".wav";
      const uint32_t seed = static_cast<uint32_t>(kit * 16 + piece);
      ok = Write(dir + name, MakeHit(KitPiece(kit, piece), seed)) && ok;
    }
  }
  for (int n = 1; n <= 4; ++n) {
    const uint32_t seed = static_cast<uint32_t>(100 + n);
    ok = Write(dir + "bass" + TwoDigits(n) + ".wav", MakeVoice(Bass(n), seed)) && ok;
    ok = Write(dir + "lead" + TwoDigits(n) + ".wav", MakeVoice(Lead(n), seed + 10)) && ok;
    ok = Write(dir + "accompany" + TwoDigits(n) + ".wav", MakeVoice(Accompany(n), seed + 20)) &&
         ok;
  }
  return ok ? 0 : 1;
}
