#include "core/thread.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/panic.h"

namespace pm {

struct JoinHandle::Shared {
  std::string name;
  std::function<void()> body;
  std::atomic<bool> finished{false};
  std::string panic_message;  // written before finished is set
  bool panicked = false;
};

namespace {

thread_local std::string t_thread_name = "<unnamed>";

constexpr std::size_t ALT_STACK_SIZE = 64 * 1024;

// The alternate stack lives as long as its thread.
struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    std::free(memory);
  }
};
thread_local AltStack t_alt_stack;

void* thread_main(void* arg) {
  std::shared_ptr<JoinHandle::Shared> shared;
  {
    std::unique_ptr<std::shared_ptr<JoinHandle::Shared>> holder(
        static_cast<std::shared_ptr<JoinHandle::Shared>*>(arg));
    shared = std::move(*holder);
  }
  t_thread_name = shared->name;
  pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
  install_alt_stack();
  try {
    shared->body();
  } catch (...) {
    shared->panic_message = absorb_as_panic(std::current_exception());
    shared->panicked = true;
  }
  shared->body = nullptr;
  shared->finished.store(true, std::memory_order_release);
  return nullptr;
}

}  // namespace

void install_alt_stack() {
  if (t_alt_stack.memory != nullptr) return;
  void* mem = std::malloc(ALT_STACK_SIZE);
  if (mem == nullptr) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = ALT_STACK_SIZE;
  if (sigaltstack(&ss, nullptr) != 0) {
    std::free(mem);
    return;
  }
  t_alt_stack.memory = mem;
}

void init_main_thread() {
  t_thread_name = "main";
  install_alt_stack();
}

std::string current_thread_name() { return t_thread_name; }

JoinHandle::JoinHandle(pthread_t thread, std::shared_ptr<Shared> shared, std::string name)
    : thread_(thread), shared_(std::move(shared)), name_(std::move(name)), joinable_(true) {}

JoinHandle::JoinHandle(JoinHandle&& other) noexcept
    : thread_(other.thread_),
      shared_(std::move(other.shared_)),
      name_(std::move(other.name_)),
      joinable_(std::exchange(other.joinable_, false)) {}

JoinHandle& JoinHandle::operator=(JoinHandle&& other) noexcept {
  if (this != &other) {
    detach();
    thread_ = other.thread_;
    shared_ = std::move(other.shared_);
    name_ = std::move(other.name_);
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

JoinHandle::~JoinHandle() { detach(); }

void JoinHandle::detach() {
  if (!joinable_) return;
  pthread_detach(thread_);
  joinable_ = false;
}

bool JoinHandle::finished() const {
  return shared_ && shared_->finished.load(std::memory_order_acquire);
}

Result<void> JoinHandle::join() {
  if (!joinable_) return failf("thread '{}' is not joinable", name_);
  joinable_ = false;
  if (int rc = pthread_join(thread_, nullptr); rc != 0) {
    return failf("joining thread '{}': {}", name_, std::strerror(rc));
  }
  if (shared_->panicked) return fail(shared_->panic_message);
  return {};
}

Result<void> JoinHandle::join_until(std::chrono::steady_clock::time_point deadline) {
  while (joinable_ && !finished() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (joinable_ && !finished()) {
    detach();
    return failf("thread '{}' did not end in time and was left running", name_);
  }
  return join();
}

Result<JoinHandle> spawn(std::string name, std::function<void()> body, SpawnOptions options) {
  auto shared = std::make_shared<JoinHandle::Shared>();
  shared->name = name;
  shared->body = std::move(body);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (options.stack_size != 0) {
    if (int rc = pthread_attr_setstacksize(&attr, options.stack_size); rc != 0) {
      pthread_attr_destroy(&attr);
      return fail(std::strerror(rc));
    }
  }
  auto* arg = new std::shared_ptr<JoinHandle::Shared>(shared);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, thread_main, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return fail(std::strerror(rc));
  }
  return JoinHandle(thread, std::move(shared), std::move(name));
}

}  // namespace pm
