#include "integrity/vm_detect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/fake/processes.h"

namespace pm {
namespace {

namespace vm = integrity::vm_detect;
using platform::HypervisorReport;

std::string signature(const char (&bytes)[13]) { return std::string(bytes, 12); }

TEST(VmDetect, SignalsDecideTheVerdictInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> processes;
    std::string vendor;
    HypervisorReport cpu;
    bool verdict;
    bool vendor_queried;  // later signals are not asked once one fired
  } cases[] = {
      {"bare metal", {"bash"}, "Dell Inc.\nPrecision 5570\n", {false, ""}, false, true},
      {"guest tools", {"VBoxService"}, "Dell Inc.\n", {false, ""}, true, false},
      {"qemu guest agent", {"qemu-ga"}, "", {false, ""}, true, false},
      {"vendor", {"bash"}, "QEMU\nStandard PC (Q35 + ICH9, 2009)\n", {false, ""}, true, true},
      {"innotek firmware", {}, "innotek GmbH\n", {false, ""}, true, true},
      {"Microsoft hardware", {}, "Microsoft Corporation\nSurface Laptop 5\n", {false, ""}, false, true},
      {"Microsoft virtual machine", {}, "MICROSOFT CORPORATION\nVirtual Machine\n", {false, ""}, true, true},
      {"hypervisor KVM", {}, "", {true, signature("KVMKVMKVM\0\0\0")}, true, true},
      {"hypervisor Microsoft only", {}, "", {true, signature("Microsoft Hv")}, false, true},
      {"hypervisor empty signature", {}, "", {true, std::string(12, '\0')}, true, true},
      {"hypervisor invalid UTF-8", {}, "", {true, signature("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4")}, true,
       true},
      {"hypervisor bit clear", {}, "", {false, signature("KVMKVMKVM\0\0\0")}, false, true},
  };
  for (const auto& c : cases) {
    platform::fake::FakeProcesses table;
    for (const auto& p : c.processes) table.add(p);
    bool vendor_queried = false;
    vm::Inputs in{&table, [&] { vendor_queried = true; return c.vendor; }, [&] { return c.cpu; }};
    EXPECT_EQ(vm::compute_verdict(in), c.verdict) << c.what;
    EXPECT_EQ(vendor_queried, c.vendor_queried) << c.what;
  }
}

TEST(VmDetect, EachTestOnItsOwn) {
  platform::fake::FakeProcesses table;
  table.add("vmtoolsd");
  EXPECT_TRUE(vm::vm_processes_running(table));
  EXPECT_FALSE(vm::vendor_string_indicates_vm(""));
  EXPECT_TRUE(vm::vendor_string_indicates_vm("VMware, Inc.\n"));
  EXPECT_FALSE(vm::hypervisor_cpuid_bit({true, signature("Microsoft Hv")}));
}

TEST(VmDetect, VerdictIsComputedOnceAndKept) {
  std::atomic<int> runs{0};
  std::atomic<bool> machine_says{false};
  vm::OnceVerdict verdict([&] {
    ++runs;
    return machine_says.load();
  });
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) readers.emplace_back([&] { EXPECT_FALSE(verdict.get()); });
  for (auto& t : readers) t.join();
  machine_says = true;  // a guest tool started after the verdict
  EXPECT_FALSE(verdict.get());
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace pm
