// The microphone level probe of the device set-up screen: a stream on the
// default input device, on the thread "mic-probe", whose callback keeps a
// smoothed loudness between 0 and 1 in LEVEL. It records nothing.
#pragma once

#include <span>

#include "core/error.h"
#include "platform/microphone.h"

namespace pm::mic_probe {

// The next stored level after one buffer: rms over every sample (channels
// alike), times 4, at most 1, weighed 0.4 against 0.6 of the previous value.
// An empty buffer leaves the previous value.
float next_level(float previous, std::span<const float> samples);

// Returns once the stream runs, or with the probe's error text ("no default
// input device", "querying default input config", "unsupported sample
// format: ...", "building input stream", "starting input stream", "the sound
// server did not answer within 5 s"), waiting no longer than that limit. A
// probe that already runs is left as it is.
Result<void> start(platform::Microphone& mic = platform::system_microphone());
// Ends the probe (not waited for) and sets the level to 0; never fails.
void stop();

}  // namespace pm::mic_probe
