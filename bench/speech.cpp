#include "speech.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace pm::bench {
namespace {

// A two-pole resonator at `hz` with bandwidth `bw`.
struct Resonator {
  double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
  void tune(double hz, double bw, int rate) {
    const double r = std::exp(-std::numbers::pi * bw / rate);
    a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
    a2 = -r * r;
    gain = 1 - r;
  }
  double step(double x) {
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace

std::vector<float> speech_like(std::size_t samples, int sample_rate) {
  // Formants of a few vowels (Hz), cycled syllable by syllable.
  constexpr std::array<std::array<double, 3>, 5> VOWELS = {{
      {730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}}};
  std::mt19937 random(20240601);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<float> out(samples);
  std::array<Resonator, 3> formants;
  double phase = 0;
  std::size_t syllable_end = 0;
  std::size_t syllable_start = 0;
  int vowel = 0;
  bool voiced = true;
  bool pause = false;
  double pitch = 120;
  for (std::size_t i = 0; i < samples; ++i) {
    if (i >= syllable_end) {
      syllable_start = i;
      syllable_end = i + static_cast<std::size_t>((0.12 + 0.2 * uniform(random)) * sample_rate);
      vowel = static_cast<int>(uniform(random) * VOWELS.size()) % static_cast<int>(VOWELS.size());
      voiced = uniform(random) < 0.8;
      pause = uniform(random) < 0.12;
      pitch = 95 + 90 * uniform(random);
      for (std::size_t f = 0; f < 3; ++f) formants[f].tune(VOWELS[vowel][f], 60 + 40 * f, sample_rate);
    }
    const double t = static_cast<double>(i - syllable_start) / static_cast<double>(syllable_end - syllable_start);
    const double envelope = pause ? 0.0 : std::sin(std::numbers::pi * t);
    double source;
    if (voiced) {
      const double f0 = pitch * (1.0 + 0.08 * std::sin(2 * std::numbers::pi * 3.0 * i / sample_rate));
      phase += f0 / sample_rate;
      if (phase >= 1) phase -= 1;
      source = (phase < 0.1 ? 1.0 - phase * 10 : 0.0) * 6.0 + 0.05 * noise(random);  // glottal pulse
    } else {
      source = 0.8 * noise(random);  // fricative hiss
    }
    double y = 0;
    for (auto& f : formants) y += f.step(source);
    out[i] = static_cast<float>(std::clamp(0.25 * envelope * y + 0.002 * noise(random), -1.0, 1.0));
  }
  return out;
}

}  // namespace pm::bench
