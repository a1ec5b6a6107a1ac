#include "crash/device_context.h"

#include "crash/logger.h"
#include "crash/state.h"
#include "integrity/displays.h"
#include "lib/flags.h"
#include "platform/os.h"
#include "platform/system_query.h"

namespace pm::crash {

CrashContext gather_context(nlohmann::json extra) {
  auto query = platform::query_system();
  CrashContext c;
  c.client_version = CLIENT_VERSION;
  c.os = platform::OS_NAME;
  c.os_version = query.long_os_version ? *query.long_os_version
                 : query.os_version    ? *query.os_version
                                       : "unknown";
  c.arch = platform::ARCH_NAME;
  c.hostname = platform::host_name().value_or("unknown");
  c.cpu_count = platform::cpu_count();
  c.display_count = integrity::displays::count();
  c.uptime_s = query.uptime_s;
  c.kiosk_active = KIOSK_ACTIVE.load();
  c.exam_in_progress = EXAM_IN_PROGRESS.load();
  c.exam = exam_context();
  c.recent_logs = recent_logs();
  c.total_mem_mb = query.total_mem_bytes >> 20;
  c.avail_mem_mb = query.avail_mem_bytes >> 20;
  c.shell_lockdown_active = false;
  c.extra = to_ordered(extra);
  return c;
}

}  // namespace pm::crash
