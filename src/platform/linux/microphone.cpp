// The microphone through PulseAudio (which PipeWire desktops also serve):
// each device and its streams run on one threaded main loop of their own, and
// the data callbacks come from that loop's thread.
#include "platform/microphone.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <optional>
#include <string>

namespace pm::platform {
namespace {

constexpr const char* CLIENT_NAME = "pellomarin-secure-client";
// Small fragments keep the level meter live; PulseAudio's own default for
// record streams delivers about two seconds at a time.
constexpr std::uint32_t FRAGMENT_MS = 20;
constexpr const char* DEVICE_GONE = "the requested device is no longer available";

std::string pulse_error(pa_context* ctx) { return pa_strerror(pa_context_errno(ctx)); }

// One threaded main loop with its connected context.
class Connection {
 public:
  // Nothing when no sound server takes the connection (a machine without
  // one has no microphone); an error when one takes it and stays silent.
  static Result<std::shared_ptr<Connection>> open() {
    auto c = std::shared_ptr<Connection>(new Connection());
    if (c->loop_ == nullptr || c->ctx_ == nullptr) return fail("could not create the PulseAudio context");
    pa_context_set_state_callback(
        c->ctx_, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        c->loop_);
    if (pa_context_connect(c->ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    if (pa_threaded_mainloop_start(c->loop_) < 0) return fail("could not start the PulseAudio main loop");
    c->started_ = true;
    Lock lock(*c);
    bool refused = false;
    const bool answered = c->wait_until([&] {
      auto state = pa_context_get_state(c->ctx_);
      refused = !PA_CONTEXT_IS_GOOD(state);
      return state == PA_CONTEXT_READY || refused;
    });
    if (!answered) return fail(sound_server_silent_text());
    if (refused) return nullptr;
    return c;
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (started_) pa_threaded_mainloop_lock(loop_);
    if (ctx_ != nullptr) {
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (started_) {
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
  }

  struct Lock {
    explicit Lock(Connection& c) : loop(c.loop_) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    pa_threaded_mainloop* loop;
  };

  // Waits, with the lock held, until done() holds; false once the sound
  // server has let SOUND_SERVER_LIMIT pass without bringing that about.
  template <class Done>
  bool wait_until(Done done) {
    struct Timer {
      pa_threaded_mainloop* loop;
      bool fired = false;
    } timer{loop_};
    pa_time_event* event = pa_context_rttime_new(
        ctx_, pa_rtclock_now() + std::chrono::duration_cast<std::chrono::microseconds>(SOUND_SERVER_LIMIT).count(),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* t_ptr) {
          auto* t = static_cast<Timer*>(t_ptr);
          t->fired = true;
          pa_threaded_mainloop_signal(t->loop, 0);
        },
        &timer);
    bool met = done();
    while (!met && !timer.fired) {
      pa_threaded_mainloop_wait(loop_);
      met = done();
    }
    if (event != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(event);
    return met;
  }

  // Runs an operation to its end, the caller holding the lock; false when
  // the server did not finish it in time (it is then cancelled).
  bool await(pa_operation* op) {
    if (op == nullptr) return true;
    const bool finished = wait_until([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    if (!finished) pa_operation_cancel(op);
    pa_operation_unref(op);
    return finished;
  }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  pa_context* ctx() { return ctx_; }

 private:
  Connection()
      : loop_(pa_threaded_mainloop_new()),
        ctx_(loop_ != nullptr ? pa_context_new(pa_threaded_mainloop_get_api(loop_), CLIENT_NAME) : nullptr) {
    if (loop_ != nullptr) pa_threaded_mainloop_set_name(loop_, "audio-input");
  }

  pa_threaded_mainloop* loop_;
  pa_context* ctx_;
  bool started_ = false;
};

struct SourceDescription {
  std::string name;         // PulseAudio's source name, what a stream connects to
  std::string description;  // the name people see
  pa_sample_spec spec{};
};

class PulseStream : public InputStream {
 public:
  PulseStream(std::shared_ptr<Connection> conn, pa_stream* stream, std::string source, pa_sample_format_t format,
              DataCallback on_data, ErrorCallback on_error)
      : conn_(std::move(conn)),
        stream_(stream),
        source_(std::move(source)),
        format_(format),
        on_data_(std::move(on_data)),
        on_error_(std::move(on_error)) {}

  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;
  ~PulseStream() override {
    Connection::Lock lock(*conn_);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (connected_) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  Result<void> start() override {
    Connection::Lock lock(*conn_);
    pa_stream_set_state_callback(stream_, &PulseStream::state_changed, this);
    pa_stream_set_read_callback(stream_, &PulseStream::readable, this);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream_);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FRAGMENT_MS * PA_USEC_PER_MSEC, spec));
    // A stream that must not follow another device when its own goes away.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source_.c_str(), &attr, flags) < 0) return fail(pulse_error(conn_->ctx()));
    connected_ = true;
    bool failed = false;
    const bool answered = conn_->wait_until([&] {
      auto state = pa_stream_get_state(stream_);
      failed = !PA_STREAM_IS_GOOD(state);
      return state == PA_STREAM_READY || failed;
    });
    if (!answered) return fail(sound_server_silent_text());
    if (failed) return fail(pulse_error(conn_->ctx()));
    return {};
  }

 private:
  static void state_changed(pa_stream* s, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    auto state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY) self->ready_seen_ = true;
    if (self->ready_seen_ && !PA_STREAM_IS_GOOD(state) && !self->gone_reported_) {
      self->gone_reported_ = true;
      self->on_error_(DEVICE_GONE);
    }
    self->conn_->signal();
  }

  static void readable(pa_stream* s, std::size_t, void* self_ptr) {
    auto* self = static_cast<PulseStream*>(self_ptr);
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0) {
        self->on_error_(pulse_error(self->conn_->ctx()));
        return;
      }
      if (bytes == 0) return;
      if (data != nullptr) self->deliver(data, bytes);
      pa_stream_drop(s);
    }
  }

  void deliver(const void* data, std::size_t bytes) {
    if (format_ == PA_SAMPLE_S16NE) {
      on_data_(std::span<const std::int16_t>(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t)));
    } else {
      on_data_(std::span<const float>(static_cast<const float*>(data), bytes / sizeof(float)));
    }
  }

  std::shared_ptr<Connection> conn_;
  pa_stream* stream_;
  std::string source_;
  pa_sample_format_t format_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  bool connected_ = false;
  bool ready_seen_ = false;
  bool gone_reported_ = false;
};

class PulseDevice : public InputDevice {
 public:
  PulseDevice(std::shared_ptr<Connection> conn, SourceDescription source)
      : conn_(std::move(conn)), source_(std::move(source)) {}

  Result<std::string> name() override {
    if (!source_.description.empty()) return source_.description;
    if (!source_.name.empty()) return source_.name;
    return fail("the device has no name");
  }

  Result<InputConfig> default_input_config() override {
    if (pa_sample_spec_valid(&source_.spec) == 0) return fail("the device reports no valid sample format");
    InputConfig c;
    c.sample_rate = source_.spec.rate;
    c.channels = source_.spec.channels;
    // Native 16-bit samples arrive as they are; PulseAudio converts every
    // other width to floats on the way, so any device can be recorded.
    if (source_.spec.format == PA_SAMPLE_S16NE) {
      c.format = SampleFormat::I16;
      c.format_name = "I16";
    } else {
      c.format = SampleFormat::F32;
      c.format_name = "F32";
    }
    return c;
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config, DataCallback on_data,
                                                          ErrorCallback on_error) override {
    pa_sample_spec spec{};
    spec.format = config.format == SampleFormat::I16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    spec.rate = config.sample_rate;
    spec.channels = static_cast<std::uint8_t>(config.channels);
    if (config.format != SampleFormat::I16 && config.format != SampleFormat::F32) {
      return fail("PulseAudio delivers only I16 or F32 samples");
    }
    if (pa_sample_spec_valid(&spec) == 0) return fail("invalid sample format");
    Connection::Lock lock(*conn_);
    pa_stream* stream = pa_stream_new(conn_->ctx(), "microphone", &spec, nullptr);
    if (stream == nullptr) return fail(pulse_error(conn_->ctx()));
    return std::unique_ptr<InputStream>(new PulseStream(conn_, stream, source_.name, spec.format,
                                                        std::move(on_data), std::move(on_error)));
  }

 private:
  std::shared_ptr<Connection> conn_;
  SourceDescription source_;
};

// Nothing when the server names no default source.
Result<std::optional<SourceDescription>> default_source(Connection& conn) {
  Connection::Lock lock(conn);
  struct Found {
    Connection* conn;
    std::string default_name;
    std::optional<SourceDescription> source;
  } found{&conn, {}, std::nullopt};
  const bool answered = conn.await(pa_context_get_server_info(
      conn.ctx(),
      [](pa_context*, const pa_server_info* info, void* f_ptr) {
        auto* f = static_cast<Found*>(f_ptr);
        if (info != nullptr && info->default_source_name != nullptr) f->default_name = info->default_source_name;
        f->conn->signal();
      },
      &found));
  if (!answered) return fail(sound_server_silent_text());
  if (found.default_name.empty()) return std::nullopt;
  const bool described = conn.await(pa_context_get_source_info_by_name(
      conn.ctx(), found.default_name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* f_ptr) {
        auto* f = static_cast<Found*>(f_ptr);
        if (eol == 0 && info != nullptr && !f->source) {
          SourceDescription d;
          d.name = info->name != nullptr ? info->name : "";
          d.description = info->description != nullptr ? info->description : "";
          d.spec = info->sample_spec;
          f->source = std::move(d);
        }
        f->conn->signal();
      },
      &found));
  if (!described) return fail(sound_server_silent_text());
  return std::move(found.source);
}

class PulseMicrophone : public Microphone {
 public:
  Result<std::unique_ptr<InputDevice>> default_input_device() override {
    auto conn = Connection::open();
    if (!conn) return std::unexpected(std::move(conn.error()));
    if (!*conn) return nullptr;
    auto source = default_source(**conn);
    if (!source) return std::unexpected(std::move(source.error()));
    if (!*source) return nullptr;
    return std::make_unique<PulseDevice>(std::move(*conn), std::move(**source));
  }
};

}  // namespace

Microphone& system_microphone() {
  static auto* mic = new PulseMicrophone();
  return *mic;
}

// Linux desktops grant every program the microphone; there is nothing to ask.
std::string microphone_permission() { return "authorized"; }

}  // namespace pm::platform
