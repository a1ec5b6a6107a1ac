#include "mic_probe/probe.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <variant>

#include "audio/samples.h"
#include "core/channel.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/mutex.h"
#include "core/thread.h"
#include "mic_probe/level.h"

namespace pm::mic_probe {
namespace {

constexpr const char* POISONED = "mic probe poisoned";

struct StopSignal {};
using Ready = std::optional<std::string>;  // an error text, or nothing when the stream runs

Mutex<std::optional<Sender<StopSignal>>>& HANDLE() {
  static auto* slot = new Mutex<std::optional<Sender<StopSignal>>>();
  return *slot;
}

void on_buffer(const platform::InputBuffer& buffer) {
  if (std::visit([](auto s) { return s.empty(); }, buffer)) return;
  if (const auto* floats = std::get_if<std::span<const float>>(&buffer)) {
    set_level(next_level(level(), *floats));
  } else {
    set_level(next_level(level(), audio::to_float(buffer)));
  }
}

Result<void> run(platform::Microphone& mic, Receiver<StopSignal>& stop, Sender<Ready>& ready) {
  auto device = mic.default_input_device();
  if (!device) return std::unexpected(std::move(device.error()));
  if (!*device) return fail("no default input device");
  // The start gave up waiting meanwhile.
  if (auto stopped = stop.try_recv(); !stopped || *stopped) return {};
  auto config = (*device)->default_input_config();
  if (!config) return std::unexpected(std::move(config.error()).context("querying default input config"));
  if (config->format == platform::SampleFormat::Other) {
    return failf("unsupported sample format: {}", config->format_name);
  }
  auto stream = (*device)->build_input_stream(*config, on_buffer, [](const std::string& text) {
    PM_ERROR(targets::MIC_PROBE, "mic probe stream error: {}", text);
  });
  if (!stream) return std::unexpected(std::move(stream.error()).context("building input stream"));
  if (auto started = (*stream)->start(); !started) {
    return std::unexpected(std::move(started.error()).context("starting input stream"));
  }
  (void)ready.send(Ready{});
  (void)stop.recv();
  stream->reset();
  set_level(0.0f);
  return {};
}

}  // namespace

float next_level(float previous, std::span<const float> samples) {
  if (samples.empty()) return previous;
  float sum = -0.0f;
  for (float s : samples) sum += s * s;
  const float rms = std::sqrt(sum / static_cast<float>(samples.size()));
  const float scaled = rms * 4.0f;
  const float level = std::isnan(scaled) ? 1.0f : std::min(scaled, 1.0f);
  return level * 0.4f + 0.6f * previous;
}

Result<void> start(platform::Microphone& mic) {
  {
    auto slot = HANDLE().lock();
    if (slot.poisoned()) return fail(POISONED);
    if (slot->has_value()) return {};
  }
  auto [stop_tx, stop_rx] = channel<StopSignal>();
  auto [ready_tx, ready_rx] = channel<Ready>();
  auto stop_box = std::make_shared<Receiver<StopSignal>>(std::move(stop_rx));
  auto thread = spawn("mic-probe", [&mic, stop_box, tx = std::move(ready_tx)]() mutable {
    auto r = run(mic, *stop_box, tx);
    if (!r) (void)tx.send(Ready{r.error().display()});
  });
  if (!thread) return std::unexpected(std::move(thread.error()).context("spawning mic-probe thread"));
  thread->detach();

  // Leaving early drops stop_tx, which ends a probe still opening the device.
  auto answer = ready_rx.recv_timeout(platform::SOUND_SERVER_LIMIT);
  if (!answer) return fail("mic probe thread exited before signaling");
  if (!*answer) return fail(platform::sound_server_silent_text());
  if (**answer) return fail(***answer);
  auto slot = HANDLE().lock();
  if (slot.poisoned()) return fail(POISONED);
  *slot = std::move(stop_tx);
  return {};
}

void stop() {
  std::optional<Sender<StopSignal>> sender;
  {
    auto slot = HANDLE().lock();
    if (!slot.poisoned()) sender.swap(*slot);
  }
  if (sender) (void)sender->send(StopSignal{});
  set_level(0.0f);
}

}  // namespace pm::mic_probe
