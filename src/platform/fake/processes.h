// A scripted process table for tests: processes are added by hand, a kill
// removes the process unless it was made unkillable.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace pm::platform::fake {

class FakeProcesses : public ProcessTable {
 public:
  static constexpr long OWN_UID = 1000;

  explicit FakeProcesses(int own_pid = 1) : own_pid_(own_pid) {}

  // Returns the new process's id.
  int add(std::string name, int ppid = 0, long uid = OWN_UID);
  // Lists the calling program itself under this name.
  void add_own(std::string name);
  void make_unkillable(int pid);
  [[nodiscard]] std::vector<int> killed() const;

  std::vector<ProcessEntry> list() override;
  Result<void> kill(int pid) override;
  int own_pid() override { return own_pid_; }
  long own_uid() override { return OWN_UID; }

 private:
  mutable std::mutex mutex_;
  int own_pid_;
  int next_pid_ = 100;
  std::vector<ProcessEntry> processes_;
  std::set<int> unkillable_;
  std::vector<int> killed_;
};

}  // namespace pm::platform::fake
