// Speech-like test audio: voiced syllables (a glottal pulse train with a
// wandering pitch through three formant resonators), unvoiced hiss and short
// pauses, so an encoder works as hard as it does on a recorded voice.
#pragma once

#include <cstddef>
#include <vector>

namespace pm::bench {

std::vector<float> speech_like(std::size_t samples, int sample_rate);

}  // namespace pm::bench
