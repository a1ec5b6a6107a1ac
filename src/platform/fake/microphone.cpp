#include "platform/fake/microphone.h"

#include <atomic>
#include <list>

#include "core/thread.h"

namespace pm::platform::fake {

struct FakeMicrophone::State {
  struct Stream {
    std::size_t cursor = 0;
    bool busy = false;  // a buffer is being delivered right now
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Samples> buffers;
  std::list<Stream*> running;
  int started = 0;
  int devices = 0;
  int waiting = 0;
  bool answered = false;
  bool disconnected = false;
};

namespace {

InputBuffer view(const Samples& s) {
  return std::visit([](const auto& v) -> InputBuffer { return std::span(v.data(), v.size()); }, s);
}

class FakeStream : public InputStream {
 public:
  FakeStream(std::shared_ptr<FakeMicrophone::State> state, std::optional<std::string> start_error,
             DataCallback on_data, ErrorCallback on_error)
      : state_(std::move(state)),
        start_error_(std::move(start_error)),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {}
  FakeStream(const FakeStream&) = delete;
  FakeStream& operator=(const FakeStream&) = delete;

  ~FakeStream() override {
    {
      std::lock_guard l(state_->mutex);
      stopping_ = true;
    }
    state_->changed.notify_all();
    if (thread_.joinable()) (void)thread_.join();
    std::lock_guard l(state_->mutex);
    state_->running.remove(&entry_);
    state_->changed.notify_all();
  }

  Result<void> start() override {
    if (start_error_) return fail(*start_error_);
    {
      std::lock_guard l(state_->mutex);
      state_->running.push_back(&entry_);
      ++state_->started;
    }
    state_->changed.notify_all();
    auto t = spawn("fake-mic", [this] { run(); });
    if (!t) return std::unexpected(t.error());
    thread_ = std::move(*t);
    return {};
  }

 private:
  void run() {
    bool reported = false;
    std::unique_lock l(state_->mutex);
    for (;;) {
      state_->changed.wait(l, [&] {
        return stopping_ || (state_->disconnected && !reported) ||
               (!state_->disconnected && entry_.cursor < state_->buffers.size());
      });
      if (stopping_) return;
      if (state_->disconnected) {
        reported = true;
        l.unlock();
        on_error_("the requested device is no longer available");
        l.lock();
        continue;
      }
      Samples buffer = state_->buffers[entry_.cursor];
      entry_.busy = true;
      l.unlock();
      on_data_(view(buffer));
      l.lock();
      entry_.busy = false;
      ++entry_.cursor;
      state_->changed.notify_all();
    }
  }

  std::shared_ptr<FakeMicrophone::State> state_;
  std::optional<std::string> start_error_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  FakeMicrophone::State::Stream entry_;
  bool stopping_ = false;
  JoinHandle thread_;
};

class FakeDevice : public InputDevice {
 public:
  FakeDevice(std::shared_ptr<FakeMicrophone::State> state, FakeDeviceScript script)
      : state_(std::move(state)), script_(std::move(script)) {
    std::lock_guard l(state_->mutex);
    ++state_->devices;
  }
  ~FakeDevice() override {
    {
      std::lock_guard l(state_->mutex);
      --state_->devices;
    }
    state_->changed.notify_all();
  }
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  Result<std::string> name() override {
    if (!script_.name) return fail("the device name cannot be read");
    return *script_.name;
  }
  Result<InputConfig> default_input_config() override {
    if (!script_.config) return fail("the device configuration cannot be read");
    return *script_.config;
  }
  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig&, DataCallback on_data,
                                                          ErrorCallback on_error) override {
    if (script_.build_error) return fail(*script_.build_error);
    return std::unique_ptr<InputStream>(
        new FakeStream(state_, script_.start_error, std::move(on_data), std::move(on_error)));
  }

 private:
  std::shared_ptr<FakeMicrophone::State> state_;
  FakeDeviceScript script_;
};

}  // namespace

FakeMicrophone::FakeMicrophone(FakeDeviceScript script)
    : state_(std::make_shared<State>()), script_(std::move(script)) {}

FakeMicrophone::~FakeMicrophone() { answer(); }

Result<std::unique_ptr<InputDevice>> FakeMicrophone::default_input_device() {
  // Copies: a request waiting on the silent server may outlast this object.
  auto state = state_;
  auto script = script_;
  if (script.silent) {
    std::unique_lock l(state->mutex);
    ++state->waiting;
    state->changed.notify_all();
    state->changed.wait(l, [&] { return state->answered; });
    --state->waiting;
    state->changed.notify_all();
  }
  if (!script.present) return nullptr;
  return std::make_unique<FakeDevice>(std::move(state), std::move(script));
}

void FakeMicrophone::answer() {
  {
    std::lock_guard l(state_->mutex);
    state_->answered = true;
  }
  state_->changed.notify_all();
}

int FakeMicrophone::devices_alive() const {
  std::lock_guard l(state_->mutex);
  return state_->devices;
}

int FakeMicrophone::waiting_requests() const {
  std::lock_guard l(state_->mutex);
  return state_->waiting;
}

int FakeMicrophone::started_streams() const {
  std::lock_guard l(state_->mutex);
  return state_->started;
}

void FakeMicrophone::play(std::vector<Samples> buffers) {
  {
    std::lock_guard l(state_->mutex);
    for (auto& b : buffers) state_->buffers.push_back(std::move(b));
  }
  state_->changed.notify_all();
}

bool FakeMicrophone::wait_started(int count, std::chrono::milliseconds timeout) {
  std::unique_lock l(state_->mutex);
  return state_->changed.wait_for(l, timeout, [&] { return state_->started >= count; });
}

bool FakeMicrophone::wait_played(std::chrono::milliseconds timeout) {
  std::unique_lock l(state_->mutex);
  return state_->changed.wait_for(l, timeout, [&] {
    for (const auto* s : state_->running) {
      if (s->busy || s->cursor < state_->buffers.size()) return false;
    }
    return true;
  });
}

void FakeMicrophone::disconnect() {
  {
    std::lock_guard l(state_->mutex);
    state_->disconnected = true;
  }
  state_->changed.notify_all();
}

int FakeMicrophone::running_streams() const {
  std::lock_guard l(state_->mutex);
  return static_cast<int>(state_->running.size());
}

}  // namespace pm::platform::fake
