#include "platform/fake/processes.h"

#include <algorithm>

namespace pm::platform::fake {

int FakeProcesses::add(std::string name, int ppid, long uid) {
  std::lock_guard l(mutex_);
  const int pid = next_pid_++;
  processes_.push_back({pid, std::move(name), ppid, uid});
  return pid;
}

void FakeProcesses::add_own(std::string name) {
  std::lock_guard l(mutex_);
  processes_.push_back({own_pid_, std::move(name), 0, OWN_UID});
}

void FakeProcesses::make_unkillable(int pid) {
  std::lock_guard l(mutex_);
  unkillable_.insert(pid);
}

std::vector<int> FakeProcesses::killed() const {
  std::lock_guard l(mutex_);
  return killed_;
}

std::vector<ProcessEntry> FakeProcesses::list() {
  std::lock_guard l(mutex_);
  return processes_;
}

Result<void> FakeProcesses::kill(int pid) {
  std::lock_guard l(mutex_);
  killed_.push_back(pid);
  if (unkillable_.contains(pid)) return fail("Operation not permitted");
  std::erase_if(processes_, [pid](const ProcessEntry& p) { return p.pid == pid; });
  return {};
}

}  // namespace pm::platform::fake
